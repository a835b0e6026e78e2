#include "AurenCore/People/MergeSuggestion.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const MergeSuggestion& value) {
    j = json::object();
    j["speakerIDs"] = value.speakerIDs;
    j["profileID"] = value.profileID;
}

void fromJSON(const JSONReader& reader, MergeSuggestion& value) {
    value.speakerIDs = reader.required<std::vector<std::string>>("speakerIDs");
    value.profileID = reader.required<std::string>("profileID");
}

}  // namespace auren
