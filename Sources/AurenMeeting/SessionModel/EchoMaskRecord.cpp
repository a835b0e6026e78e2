/*
 * Converts an echo mask record and its nested frames to and from JSON. Each writer has a reader
 * using the same keys, so a key changed on one side must change on the other. The delay, frames
 * and seconds go through the optional calls both ways; the other fields are written directly and
 * read as required.
 */
#include "AurenMeeting/SessionModel/EchoMaskRecord.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"

namespace auren {

// Starts from a fresh object, so whatever j held before is dropped.
void to_json(nlohmann::json& j, const EchoMaskRecord::Frames& value) {
    j = nlohmann::json::object();
    j["count"] = value.count;
    j["hopSeconds"] = value.hopSeconds;
    j["firstCentreSeconds"] = value.firstCentreSeconds;
    j["sha256"] = value.sha256;
    j["echo"] = value.echo;
    j["local"] = value.local;
}

// Fields are assigned one at a time: if a read throws, those before it have already been
// overwritten.
void fromJSON(const JSONReader& reader, EchoMaskRecord::Frames& value) {
    value.count = reader.required<std::int64_t>("count");
    value.hopSeconds = reader.required<double>("hopSeconds");
    value.firstCentreSeconds = reader.required<double>("firstCentreSeconds");
    value.sha256 = reader.required<std::string>("sha256");
    value.echo = reader.required<std::int64_t>("echo");
    value.local = reader.required<std::int64_t>("local");
}

void to_json(nlohmann::json& j, const EchoMaskRecord& value) {
    j = nlohmann::json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["sessionID"] = value.sessionID;
    j["analysisVersion"] = value.analysisVersion;
    j["audio"] = value.audio;
    j["createdAt"] = value.createdAt;
    j["verdict"] = value.verdict;
    AurenJSON::encodeIfPresent(j, "delay", value.delay);
    // Frames that are present are written as a nested object by the overload above.
    AurenJSON::encodeIfPresent(j, "frames", value.frames);
    AurenJSON::encodeIfPresent(j, "seconds", value.seconds);
}

void fromJSON(const JSONReader& reader, EchoMaskRecord& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.sessionID = reader.required<std::string>("sessionID");
    value.analysisVersion = reader.required<std::int64_t>("analysisVersion");
    // A string-to-string map, stored as a JSON object with one member per entry.
    value.audio = reader.required<std::map<std::string, std::string>>("audio");
    value.createdAt = reader.required<Date>("createdAt");
    value.verdict = reader.required<EchoAnalysis::Verdict>("verdict");
    value.delay = reader.optional<EchoAnalysis::DelayFit>("delay");
    value.frames = reader.optional<EchoMaskRecord::Frames>("frames");
    value.seconds = reader.optional<double>("seconds");
}

}  // namespace auren
