#include "AurenMeeting/Model/SessionModel/EchoMaskRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren {

constexpr auto echoMaskRecordFramesFields =
    AUREN_JSON_FIELDS(EchoMaskRecord::Frames, count, hopSeconds, firstCentreSeconds, sha256, echo, local);

void to_json(nlohmann::json& j, const EchoMaskRecord::Frames& value) {
    JSONFields::encode(j, value, echoMaskRecordFramesFields);
}

void fromJSON(const JSONReader& reader, EchoMaskRecord::Frames& out) {
    JSONFields::decode(reader, out, echoMaskRecordFramesFields);
}

constexpr auto echoMaskRecordWrittenFields =
    AUREN_JSON_FIELDS(EchoMaskRecord, schemaVersion, sessionID, analysisVersion, audio, createdAt, verdict, delay,
        frames, seconds);

void to_json(nlohmann::json& j, const EchoMaskRecord& value) {
    JSONFields::encode(j, value, echoMaskRecordWrittenFields);
}

void fromJSON(const JSONReader& reader, EchoMaskRecord& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.required<std::string>("sessionID");
    value.analysisVersion = reader.required<std::int64_t>("analysisVersion");
    value.audio = reader.required<std::map<std::string, std::string>>("audio");
    value.createdAt = reader.required<Date>("createdAt");
    value.verdict = reader.required<EchoAnalysis::Verdict>("verdict");
    value.delay = reader.optional<EchoAnalysis::DelayFit>("delay");
    value.frames = reader.optional<EchoMaskRecord::Frames>("frames");
    value.seconds = reader.optional<double>("seconds");
}

}  // namespace auren
