#include "AurenCore/Transcript/TranscriptSegmentWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptSegmentWords& value) {
    j = json::object();
    j["text"] = value.text;
    j["words"] = value.words;
    AurenJSON::encodeIfPresent(j, "fixes", value.fixes);
}

void writeJSON(JSONWriter& writer, const TranscriptSegmentWords& value) {
    writer.beginObject();
    writeMemberIfPresent(writer, "fixes", value.fixes);
    writeMember(writer, "text", value.text);
    writeMember(writer, "words", value.words);
    writer.endObject();
}

void fromJSON(const JSONReader& reader, TranscriptSegmentWords& value) {
    value.text = reader.required<std::string>("text");
    value.words = reader.required<std::vector<TimedWord>>("words");
    value.fixes = reader.optional<std::vector<TranscriptWordFix>>("fixes");
}

}  // namespace auren
