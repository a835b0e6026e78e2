#include "AurenCore/People/VoiceprintSample.hpp"

#include "AurenCore/Base/BoolText.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

using nlohmann::json;

namespace {


}  // namespace

std::string VoiceprintSample::description() const {
    return "VoiceprintSample(id: " + id + ", sessionID: " + sessionID +
           ", speakers: " + std::to_string(speakerIDs.size()) +
           ", speechSeconds: " + NumberText::describe(speechSeconds) + ", condition: " +
           std::string(rawValue(condition)) + ", weak: " + boolText(weak) +
           ", dimension: " + std::to_string(embedding.count()) + ")";
}

std::vector<std::pair<std::string, std::string>> VoiceprintSample::debugFields() const {
    return {{"id", id},
            {"sessionID", sessionID},
            {"speechSeconds", NumberText::describe(speechSeconds)},
            {"condition", std::string(rawValue(condition))},
            {"weak", boolText(weak)},
            {"dimension", std::to_string(embedding.count())}};
}

void to_json(json& j, const VoiceprintSample& value) {
    j = json::object();
    j["id"] = value.id;
    j["sessionID"] = value.sessionID;
    j["sessionName"] = value.sessionName;
    j["speakerIDs"] = value.speakerIDs;
    j["speechSeconds"] = value.speechSeconds;
    j["embedding"] = value.embedding;
    j["condition"] = value.condition;
    j["weak"] = value.weak;
    j["droppedOutlierTurns"] = value.droppedOutlierTurns;
    j["addedAt"] = value.addedAt;
    AurenJSON::encodeIfPresent(j, "generation", value.generation);
    AurenJSON::encodeIfPresent(j, "inputDigest", value.inputDigest);
}

void fromJSON(const JSONReader& reader, VoiceprintSample& value) {
    value.id = reader.required<std::string>("id");
    value.sessionID = reader.required<std::string>("sessionID");
    value.sessionName = reader.required<std::string>("sessionName");
    value.speakerIDs = reader.required<std::vector<std::string>>("speakerIDs");
    value.speechSeconds = reader.required<double>("speechSeconds");
    value.embedding = reader.required<FloatVector>("embedding");
    value.condition = reader.required<RecordingCondition>("condition");
    value.weak = reader.required<bool>("weak");
    value.droppedOutlierTurns = reader.required<std::int64_t>("droppedOutlierTurns");
    value.addedAt = reader.required<Date>("addedAt");
    value.generation = reader.optional<std::string>("generation");
    value.inputDigest = reader.optional<std::string>("inputDigest");
}

}  // namespace auren
