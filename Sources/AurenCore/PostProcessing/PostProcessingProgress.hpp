#pragma once

#include <optional>
#include <string>

#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"

namespace auren {

// The post-processing step in progress. `fraction` is stored as given;
// displays clamp it to 0...1.
struct PostProcessingProgress {
    PostProcessingStage stage{};
    std::optional<std::string> track{};
    std::optional<double> fraction{};
    std::string message{};

    bool operator==(const PostProcessingProgress&) const = default;
};

void to_json(nlohmann::json& j, const PostProcessingProgress& value);
void fromJSON(const JSONReader& reader, PostProcessingProgress& value);
void readJSONMembers(JSONMembers& members, PostProcessingProgress& value);

}  // namespace auren
