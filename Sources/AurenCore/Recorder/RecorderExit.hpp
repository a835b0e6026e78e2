#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "AurenCore/Recorder/StopReason.hpp"

namespace auren {

// How a recording ended: the `exit` of a recorder's final status.
struct RecorderExit {
    std::string archiveStatus{};  // the manifest's status at exit (an ArchiveStatus string, kept as read)
    StopReason reason{};
    std::optional<std::string> message{};
    std::optional<PostProcessingState> postprocessing{};
    std::optional<std::string> postprocessingMessage{};

    bool operator==(const RecorderExit&) const = default;
};

void to_json(nlohmann::json& j, const RecorderExit& value);
void fromJSON(const JSONReader& reader, RecorderExit& value);

}  // namespace auren
