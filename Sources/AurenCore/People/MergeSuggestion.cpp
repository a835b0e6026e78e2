#include "AurenCore/People/MergeSuggestion.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

using nlohmann::json;

constexpr auto mergeSuggestionFields = AUREN_JSON_FIELDS(MergeSuggestion, speakerIDs, profileID);

void to_json(json& j, const MergeSuggestion& value) { JSONFields::encode(j, value, mergeSuggestionFields); }

void fromJSON(const JSONReader& reader, MergeSuggestion& out) {
    JSONFields::decode(reader, out, mergeSuggestionFields);
}

}  // namespace auren
