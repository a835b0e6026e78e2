#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Recorder/RecorderPhase.hpp"
#include "AurenMeeting/Control/RecorderLiveness.hpp"
#include "AurenMeeting/Sessions/SessionState.hpp"

namespace auren {

// One row of the meeting list: a snapshot of one session folder as the
// catalog read it. (The rows carry what the tool's listings read so far.)
struct SessionSummary {
    std::string id;                    // the manifest's ID; for a damaged folder, its name without ".auren"
    std::filesystem::path directory;   // the session folder
    std::string name;                  // meeting.json's name when not blank, else the manifest's
    Date createdAt{};
    SessionState state = SessionState::damaged;
    std::string manifestStatus;        // as stored; empty for a damaged folder
    std::int64_t chunkCount = 0;       // audio chunk records in the manifest
    std::optional<RecorderPhase> phase;  // while capturing or processing (from status.json), or exited
    std::optional<std::int32_t> pid;     // while capturing or processing
    RecorderLiveness liveness = RecorderLiveness::dead;

    bool operator==(const SessionSummary&) const = default;
};

}  // namespace auren
