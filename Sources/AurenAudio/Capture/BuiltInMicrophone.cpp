/*
 * Picks two devices out of the sound server's source list: the first source that passes the
 * built-in test, and the one whose name the server gives as its default. The live overload opens a
 * short-lived connection, reads both answers and passes them to the overload that holds the
 * decisions.
 */
#include "AurenAudio/Capture/BuiltInMicrophone.hpp"

#include <pulse/proplist.h>

#include <algorithm>
#include <cctype>

#include "AurenAudio/Capture/PulseConnection.hpp"

namespace auren {

namespace {

// Only the text is lowered, since the word is lowercase already: "Internal Mic" matches. The cast
// is needed because std::tolower is undefined for negative values, which non-ASCII bytes give
// where char is signed.
bool containsInternal(std::string_view text) {
    constexpr std::string_view word = "internal";
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != text.end();
}

// The view points into the source's own map, so it must not outlive the source. A missing key
// reads as empty text.
std::string_view property(const PulseSourceInfo& source, const char* key) {
    const auto found = source.properties.find(key);
    return found != source.properties.end() ? std::string_view(found->second) : std::string_view();
}

InputDevice device(const PulseSourceInfo& source) {
    return {source.index, source.name, source.description.empty() ? source.name : source.description};
}

}  // namespace

bool BuiltInMicrophone::isBuiltInInput(std::string_view formFactor, std::string_view activePortName, bool isMonitor) {
    if (isMonitor) return false;
    return formFactor == "internal" || containsInternal(activePortName);
}

InputDevices BuiltInMicrophone::devices(const std::vector<PulseSourceInfo>& sources,
                                        std::string_view defaultSourceName) {
    InputDevices devices;
    for (const auto& source : sources) {
        if (source.name.empty() || source.channels < 1) continue;
        if (!isBuiltInInput(property(source, PA_PROP_DEVICE_FORM_FACTOR), source.activePortName.value_or(""),
                            source.isMonitor)) {
            continue;
        }
        devices.builtIn = device(source);
        // The first match in the server's order wins.
        break;
    }
    // The monitor of an output is no input: a computer without a microphone
    // has no default input, even when the server names a monitor as default.
    const auto current = std::find_if(sources.begin(), sources.end(), [&](const PulseSourceInfo& source) {
        // Without the emptiness check, an empty default name would match a source that has no
        // name.
        return !defaultSourceName.empty() && source.name == defaultSourceName;
    });
    if (current != sources.end() && !current->isMonitor && current->channels >= 1) devices.systemDefault = device(*current);
    return devices;
}

InputDevices BuiltInMicrophone::devices() {
    try {
        PulseConnection connection("Murmel devices", "auren.devices");
        const auto server = connection.serverInfo();
        return devices(connection.sources(), server.defaultSourceName);
    } catch (const PulseError&) {
        return {};
    }
}

}  // namespace auren
