/*
 * Decides whether dictation can record from a real microphone. `live` asks for the record
 * permission and then the source list, and leaves the verdict on both to `status`, which does no
 * I/O itself.
 */
#include "AurenAppModel/Dictation/Control/MicrophoneAvailability.hpp"

#include <algorithm>

#include "AurenAudio/Capture/MicrophonePermission.hpp"
#include "AurenAudio/Capture/PulseConnection.hpp"

namespace auren::MicrophoneAvailability {

std::string status(const std::string& recordCheck, const std::vector<PulseSourceInfo>& sources) {
    if (recordCheck != "authorized") return recordCheck;
    const bool microphone =
        std::any_of(sources.begin(), sources.end(), [](const PulseSourceInfo& source) { return !source.isMonitor; });
    return microphone ? "authorized" : "unknown";
}

std::string live() {
    const std::string recordCheck = MicrophonePermission::status();
    // Returned before a connection is opened, since no source list could change this answer.
    if (recordCheck != "authorized") return recordCheck;
    try {
        PulseConnection connection("Murmel microphone check", "auren.microphone");
        return status(recordCheck, connection.sources());
    } catch (const std::exception&) {
        // A failed connection or listing says nothing about permission, so it does not read as
        // "denied".
        return "unknown";
    }
}

}  // namespace auren::MicrophoneAvailability
