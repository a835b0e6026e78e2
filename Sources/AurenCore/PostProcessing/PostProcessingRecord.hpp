#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/PostProcessing/PostProcessingProgress.hpp"
#include "AurenCore/PostProcessing/PostProcessingState.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"

namespace auren {

// The progress and result of a post-processing run (postprocess.json),
// rewritten as the run advances. The record checks nothing.
struct PostProcessingRecord {
    std::int64_t schemaVersion = 1;
    std::string sessionID{};
    PostProcessingState state{};
    std::optional<PostProcessingProgress> progress{};
    std::vector<StageOutcome> stages{};  // in the order they finished
    std::optional<std::string> runID{};  // the speaker-labelling run this run produced
    std::optional<std::string> transcriptID{};
    std::optional<bool> othersInRoom{};
    std::int32_t pid = 0;  // the process running the pipeline
    Date startedAt{};
    Date updatedAt{};
    std::optional<std::string> message{};

    // The message of the stage's newest outcome; none when the stage has no
    // outcome or its newest one has no message (an empty one counts as none).
    std::optional<std::string> newestMessage(const PostProcessingStage& stage) const;

    bool operator==(const PostProcessingRecord&) const = default;
};

void to_json(nlohmann::json& j, const PostProcessingRecord& value);
void fromJSON(const JSONReader& reader, PostProcessingRecord& value);
void readJSONMembers(JSONMembers& members, PostProcessingRecord& value);

}  // namespace auren
