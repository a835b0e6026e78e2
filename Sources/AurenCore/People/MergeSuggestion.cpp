#include "AurenCore/People/MergeSuggestion.hpp"

namespace auren {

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
