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

}  // namespace auren
