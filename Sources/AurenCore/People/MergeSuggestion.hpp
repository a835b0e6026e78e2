#pragma once

#include <string>
#include <vector>

#include "AurenCore/JSON/JSONForward.hpp"

namespace auren {

// Speakers of a run that matched one person, offered to the user as one.
struct MergeSuggestion {
    std::vector<std::string> speakerIDs;
    std::string profileID;

    bool operator==(const MergeSuggestion&) const = default;
};

void to_json(nlohmann::json& j, const MergeSuggestion& value);
void fromJSON(const JSONReader& reader, MergeSuggestion& value);

}  // namespace auren
