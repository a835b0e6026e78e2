#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Session/AudioSource.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Recorder/ControlAck.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/Recorder/RecorderExit.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenCore/Recorder/RecorderWarning.hpp"
#include "AurenCore/Recorder/TrackStatus.hpp"

namespace auren {

// A recorder's published state (status.json). The record checks nothing:
// negative counts, a sequence going backwards or future dates read as they
// are. Lists and counters have no default when read.
//
// What the recorder upholds: at most one warning per code, the 32 most
// recent answers in `handledRequests`, and `exit` set (with `progress`
// cleared) exactly when the phase becomes `exited`.
struct RecorderStatus {
    std::int64_t schemaVersion = 1;
    std::string sessionID{};
    std::string name{};
    std::int32_t pid = 0;
    RecorderPhase phase = RecorderPhase::starting;
    std::int64_t sequence = 0;  // each write carries the previous value plus one
    Date startedAt{};
    Date updatedAt{};
    AudioSource source = AudioSource::microphone;
    std::optional<std::string> microphoneName{};
    std::optional<bool> microphoneIsSystemDefault{};
    std::optional<std::string> screenSnapshotStatus{};  // set while the shared screen is captured
    double elapsedSeconds = 0;
    double recordedSeconds = 0;
    std::int64_t bytesWritten = 0;
    std::optional<std::int64_t> freeBytes{};
    std::vector<TrackStatus> tracks{};
    std::optional<std::string> lastPhrase{};
    std::vector<RecorderWarning> warnings{};  // oldest first
    std::int64_t markers = 0;
    std::optional<PostProcessingProgress> progress{};
    std::vector<ControlAck> handledRequests{};  // oldest first
    std::optional<RecorderExit> exit{};

    bool operator==(const RecorderStatus&) const = default;

    // The status menu's line on the microphone: none without a microphone
    // name, else "Microphone: <name>", with " (system default)" added when
    // the microphone is known to be the system's default input.
    std::optional<std::string> microphoneLine() const;
};

void to_json(nlohmann::json& j, const RecorderStatus& value);
void fromJSON(const JSONReader& reader, RecorderStatus& value);

}  // namespace auren
