#include "AurenCore/Transcript/TimedWord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONStreamReader.hpp"
#include "AurenCore/JSON/JSONWriter.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TimedWord& value) {
    j = json::object();
    j["text"] = value.text;
    j["start"] = value.start;
    j["end"] = value.end;
    j["utf16Offset"] = value.utf16Offset;
    j["utf16Length"] = value.utf16Length;
    AurenJSON::encodeIfPresent(j, "confidence", value.confidence);
}

void writeJSON(JSONWriter& writer, const TimedWord& value) {
    writer.beginObject();
    writeMemberIfPresent(writer, "confidence", value.confidence);
    writeMember(writer, "end", value.end);
    writeMember(writer, "start", value.start);
    writeMember(writer, "text", value.text);
    writeMember(writer, "utf16Length", value.utf16Length);
    writeMember(writer, "utf16Offset", value.utf16Offset);
    writer.endObject();
}

void fromJSON(const JSONReader& reader, TimedWord& value) {
    value.text = reader.required<std::string>("text");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.utf16Offset = reader.required<std::int64_t>("utf16Offset");
    value.utf16Length = reader.required<std::int64_t>("utf16Length");
    value.confidence = reader.optional<double>("confidence");
}

void readJSONMembers(JSONMembers& members, TimedWord& value) {
    members.required("text", value.text);
    members.required("start", value.start);
    members.required("end", value.end);
    members.required("utf16Offset", value.utf16Offset);
    members.required("utf16Length", value.utf16Length);
    members.optional("confidence", value.confidence);
}

}  // namespace auren
