/*
 * Gives the echo record and its nested frames part their JSON form, with one field list for each
 * that serves both encoding and decoding.
 */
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

constexpr auto echoMaskRecordFields =
    AUREN_JSON_FIELDS(EchoMaskRecord, schemaVersion, sessionID, analysisVersion, audio, createdAt, verdict, delay,
        frames, seconds);

// Supplies the record's own pair of functions; its `frames` part is converted by the pair above.
AUREN_JSON_TREE_FUNCTIONS(EchoMaskRecord, echoMaskRecordFields)

}  // namespace auren
