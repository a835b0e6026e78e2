#include "AurenStorage/Session/AudioChunkRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const AudioChunkRecord& value) {
    j = json::object();
    j["id"] = value.id;
    j["track"] = value.track;
    j["relativePath"] = value.relativePath;
    j["start"] = value.start;
    j["end"] = value.end;
    j["sampleRate"] = value.sampleRate;
    j["channels"] = value.channels;
    j["frameCount"] = value.frameCount;
    AurenJSON::encodeIfPresent(j, "sha256", value.sha256);
}

void writeJSON(JSONWriter& writer, const AudioChunkRecord& value) {
    writer.beginObject();
    writeMember(writer, "channels", value.channels);
    writeMember(writer, "end", value.end);
    writeMember(writer, "frameCount", value.frameCount);
    writeMember(writer, "id", value.id);
    writeMember(writer, "relativePath", value.relativePath);
    writeMember(writer, "sampleRate", value.sampleRate);
    writeMemberIfPresent(writer, "sha256", value.sha256);
    writeMember(writer, "start", value.start);
    writeMember(writer, "track", value.track);
    writer.endObject();
}

void fromJSON(const JSONReader& reader, AudioChunkRecord& value) {
    value.id = reader.required<std::string>("id");
    value.track = reader.required<std::string>("track");
    value.relativePath = reader.required<std::string>("relativePath");
    value.start = reader.required<double>("start");
    value.end = reader.required<double>("end");
    value.sampleRate = reader.required<double>("sampleRate");
    value.channels = reader.required<std::int64_t>("channels");
    value.frameCount = reader.required<std::int64_t>("frameCount");
    value.sha256 = reader.optional<std::string>("sha256");
}

void readJSONMembers(JSONMembers& members, AudioChunkRecord& value) {
    members.required("id", value.id);
    members.required("track", value.track);
    members.required("relativePath", value.relativePath);
    members.required("start", value.start);
    members.required("end", value.end);
    members.required("sampleRate", value.sampleRate);
    members.required("channels", value.channels);
    members.required("frameCount", value.frameCount);
    members.optional("sha256", value.sha256);
}

}  // namespace auren
