#include "AurenCore/Recorder/TrackStatus.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

void to_json(json& j, const TrackStatus& value) {
    j = json::object();
    j["track"] = value.track;
    j["transcription"] = value.transcription;
    AurenJSON::encodeIfPresent(j, "lastFrameSeconds", value.lastFrameSeconds);
    AurenJSON::encodeIfPresent(j, "lastFinalizedSeconds", value.lastFinalizedSeconds);
    AurenJSON::encodeIfPresent(j, "sampleRate", value.sampleRate);
    AurenJSON::encodeIfPresent(j, "channels", value.channels);
    j["stalled"] = value.stalled;
    AurenJSON::encodeIfPresent(j, "backlogSeconds", value.backlogSeconds);
}

void fromJSON(const JSONReader& reader, TrackStatus& value) {
    value.track = reader.required<std::string>("track");
    value.transcription = reader.required<TranscriptionState>("transcription");
    value.lastFrameSeconds = reader.optional<double>("lastFrameSeconds");
    value.lastFinalizedSeconds = reader.optional<double>("lastFinalizedSeconds");
    value.sampleRate = reader.optional<double>("sampleRate");
    value.channels = reader.optional<std::int64_t>("channels");
    value.stalled = reader.required<bool>("stalled");
    value.backlogSeconds = reader.optional<double>("backlogSeconds");
}

}  // namespace auren
