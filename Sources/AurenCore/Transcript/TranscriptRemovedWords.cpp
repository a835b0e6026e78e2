#include "AurenCore/Transcript/TranscriptRemovedWords.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptRemovedWords& value) {
    j = json::object();
    j["text"] = value.text;
    j["words"] = value.words;
    AurenJSON::encodeIfPresent(j, "fixes", value.fixes);
    AurenJSON::encodeIfPresent(j, "fixed", value.fixed);
}

void writeJSON(JSONWriter& writer, const TranscriptRemovedWords& value) {
    writer.beginObject();
    writeMemberIfPresent(writer, "fixed", value.fixed);
    writeMemberIfPresent(writer, "fixes", value.fixes);
    writeMember(writer, "text", value.text);
    writeMember(writer, "words", value.words);
    writer.endObject();
}

void fromJSON(const JSONReader& reader, TranscriptRemovedWords& value) {
    value.text = reader.required<std::string>("text");
    value.words = reader.required<std::vector<TimedWord>>("words");
    value.fixes = reader.optional<std::vector<TranscriptWordFix>>("fixes");
    value.fixed = reader.optional<TranscriptSegmentWords>("fixed");
}

}  // namespace auren
