#include "AurenCore/Transcript/TranscriptSegmentWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptSegmentWords& value) {
    j = json::object();
    j["text"] = value.text;
    j["words"] = value.words;
    AurenJSON::encodeIfPresent(j, "fixes", value.fixes);
}

void fromJSON(const JSONReader& reader, TranscriptSegmentWords& value) {
    value.text = reader.required<std::string>("text");
    value.words = reader.required<std::vector<TimedWord>>("words");
    value.fixes = reader.optional<std::vector<TranscriptWordFix>>("fixes");
}

}  // namespace auren
