#include "AurenCore/Transcript/TranscriptSegment.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptSegment& value) {
    j = json::object();
    j["id"] = value.id;
    j["start"] = value.start;
    j["end"] = value.end;
    j["text"] = value.text;
    j["words"] = value.words;
    AurenJSON::encodeIfPresent(j, "track", value.track);
    AurenJSON::encodeIfPresent(j, "speakerID", value.speakerID);
    AurenJSON::encodeIfPresent(j, "language", value.language);
    AurenJSON::encodeIfPresent(j, "fixes", value.fixes);
    AurenJSON::encodeIfPresent(j, "removed", value.removed);
}

void writeJSON(JSONWriter& writer, const TranscriptSegment& value) {
    writer.beginObject();
    writeMember(writer, "end", value.end);
    writeMemberIfPresent(writer, "fixes", value.fixes);
    writeMember(writer, "id", value.id);
    writeMemberIfPresent(writer, "language", value.language);
    writeMemberIfPresent(writer, "removed", value.removed);
    writeMemberIfPresent(writer, "speakerID", value.speakerID);
    writeMember(writer, "start", value.start);
    writeMember(writer, "text", value.text);
    writeMemberIfPresent(writer, "track", value.track);
    writeMember(writer, "words", value.words);
    writer.endObject();
}

void fromJSON(const JSONReader& reader, TranscriptSegment& value) {
    value.id = reader.required<std::string>("id");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.text = reader.required<std::string>("text");
    value.words = reader.required<std::vector<TimedWord>>("words");
    value.track = reader.optional<std::string>("track");
    value.speakerID = reader.optional<std::string>("speakerID");
    value.language = reader.optional<std::string>("language");
    value.fixes = reader.optional<std::vector<TranscriptWordFix>>("fixes");
    value.removed = reader.optional<TranscriptRemovedWords>("removed");
}

void readJSONMembers(JSONMembers& members, TranscriptSegment& value) {
    members.required("id", value.id);
    members.required("start", value.start);
    members.required("end", value.end);
    members.required("text", value.text);
    members.required("words", value.words);
    members.optional("track", value.track);
    members.optional("speakerID", value.speakerID);
    members.optional("language", value.language);
    members.optional("fixes", value.fixes);
    members.optional("removed", value.removed);
}

}  // namespace auren
