#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Recorder/StopReason.hpp"

namespace auren {

// The result of a recording that reached the end of its stop path.
struct RecordingOutcome {
    std::string sessionID;
    std::filesystem::path directory;
    std::string archiveStatus;  // audioOnly, complete or transcriptionIncomplete
    StopReason stopReason;
    std::optional<std::string> transcriptID{};     // none for a record-only recording
    std::vector<std::string> transcriptErrors{};   // "<track>: <why>" per track not fully transcribed
    std::optional<PostProcessingRecord> postProcessing{};

    bool operator==(const RecordingOutcome&) const = default;
};

}  // namespace auren
