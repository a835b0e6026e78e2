#include "AurenCore/Session/MeetingVocabulary.hpp"

#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/Text/Graphemes.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

using nlohmann::json;

std::vector<std::string> MeetingVocabulary::cleaned(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        if (result.size() == maximumEntries) break;
        std::string text = Unicode::trimmedWhitespace(entry);
        if (text.empty() || Graphemes::count(text) > maximumLength) continue;
        result.push_back(std::move(text));
    }
    return result;
}

constexpr auto meetingVocabularyFields = AUREN_JSON_FIELDS(MeetingVocabulary, schemaVersion, strings);

void to_json(json& j, const MeetingVocabulary& value) { JSONFields::encode(j, value, meetingVocabularyFields); }

void fromJSON(const JSONReader& reader, MeetingVocabulary& out) {
    JSONFields::decode(reader, out, meetingVocabularyFields);
}

}  // namespace auren
