#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"

namespace auren {

// How one finished post-processing stage ended and how long it took.
struct StageOutcome {
    PostProcessingStage stage{};
    StageResult result{};
    std::optional<std::string> message{};
    double seconds = 0;

    bool operator==(const StageOutcome&) const = default;
};

void to_json(nlohmann::json& j, const StageOutcome& value);
void fromJSON(const JSONReader& reader, StageOutcome& value);
void readJSONMembers(JSONMembers& members, StageOutcome& value);

}  // namespace auren
