#include "AurenCore/Session/MeetingVocabulary.hpp"

#include <utility>

#include "AurenCore/JSON/AurenJSON.hpp"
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

void to_json(json& j, const MeetingVocabulary& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["strings"] = value.strings;
}

void fromJSON(const JSONReader& reader, MeetingVocabulary& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.strings = reader.required<std::vector<std::string>>("strings");
}

}  // namespace auren
