/*
 * Opens a short-lived connection and looks the default sink up by name among the sinks to see
 * whether it has a monitor source.
 */
#include "AurenAudio/Capture/SystemAudioMonitor.hpp"

#include "AurenAudio/Capture/PulseConnection.hpp"

namespace auren::SystemAudioMonitor {

bool available() {
    try {
        PulseConnection connection("Murmel system audio check", "auren.sysaudio");
        const std::string sink = connection.serverInfo().defaultSinkName;
        if (sink.empty()) return false;
        for (const auto& info : connection.sinks()) {
            if (info.name == sink) return !info.monitorSourceName.empty();
        }
    } catch (const PulseError&) {
    }
    // Reached when no sink matches or a PulseError was caught.
    return false;
}

}  // namespace auren::SystemAudioMonitor
