/*
 * Connects RecorderStatus to JSON through one member table and builds its microphone text.
 */
#include "AurenCore/Recorder/RecorderStatus.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

// A member added to the struct must be named here as well to take part in the JSON.
constexpr auto recorderStatusFields =
    AUREN_JSON_FIELDS(RecorderStatus, schemaVersion, sessionID, name, pid, phase, sequence, startedAt, updatedAt,
        source, microphoneName, microphoneIsSystemDefault, screenSnapshotStatus, elapsedSeconds, recordedSeconds,
        bytesWritten, freeBytes, tracks, lastPhrase, warnings, markers, progress, handledRequests, exit);

AUREN_JSON_TREE_FUNCTIONS(RecorderStatus, recorderStatusFields)

std::optional<std::string> RecorderStatus::microphoneLine() const {
    if (!microphoneName) return std::nullopt;
    std::string line = "Microphone: " + *microphoneName;
    // An unset flag counts as false, so the suffix needs a definite true.
    if (microphoneIsSystemDefault.value_or(false)) line += " (system default)";
    return line;
}

}  // namespace auren
