#include "AurenCore/Transcript/TranscriptWordFix.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TranscriptWordFix& value) {
    j = json::object();
    j["first"] = value.first;
    j["end"] = value.end;
    j["heard"] = value.heard;
    j["kind"] = value.kind;
    AurenJSON::encodeIfPresent(j, "heardWords", value.heardWords);
    AurenJSON::encodeIfPresent(j, "deleted", value.deleted);
}

void writeJSON(JSONWriter& writer, const TranscriptWordFix& value) {
    writer.beginObject();
    writeMemberIfPresent(writer, "deleted", value.deleted);
    writeMember(writer, "end", value.end);
    writeMember(writer, "first", value.first);
    writeMember(writer, "heard", value.heard);
    writeMemberIfPresent(writer, "heardWords", value.heardWords);
    writeMember(writer, "kind", value.kind);
    writer.endObject();
}

void fromJSON(const JSONReader& reader, TranscriptWordFix& value) {
    value.first = reader.required<std::int64_t>("first");
    value.end = reader.required<std::int64_t>("end");
    value.heard = reader.required<std::string>("heard");
    value.kind = reader.required<TranscriptWordFixKind>("kind");
    value.heardWords = reader.optional<std::int64_t>("heardWords");
    value.deleted = reader.optional<bool>("deleted");
}

}  // namespace auren
