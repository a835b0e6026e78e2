#include "AurenCore/Transcript/TranscriptRemovedWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptRemovedWords& value) {
    j = json::object();
    j["text"] = value.text;
    j["words"] = value.words;
    AurenJSON::encodeIfPresent(j, "fixes", value.fixes);
    AurenJSON::encodeIfPresent(j, "fixed", value.fixed);
}

void fromJSON(const JSONReader& reader, TranscriptRemovedWords& value) {
    value.text = reader.required<std::string>("text");
    value.words = reader.required<std::vector<TimedWord>>("words");
    value.fixes = reader.optional<std::vector<TranscriptWordFix>>("fixes");
    value.fixed = reader.optional<TranscriptSegmentWords>("fixed");
}

}  // namespace auren
