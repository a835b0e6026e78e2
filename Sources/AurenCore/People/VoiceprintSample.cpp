/*
 * Words a voice sample for logs in two forms and lists its fields for JSON. Both forms give the
 * size of the embedding in place of its values, and leave out the session's name.
 */
#include "AurenCore/People/VoiceprintSample.hpp"

#include "AurenCore/Base/BoolText.hpp"
#include "AurenCore/Base/NumberText.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

namespace auren {

namespace {


}  // namespace

// The speakers appear as a count, not as ids, and the condition as its stored text, "room" or
// "call".
std::string VoiceprintSample::description() const {
    return "VoiceprintSample(id: " + id + ", sessionID: " + sessionID +
           ", speakers: " + std::to_string(speakerIDs.size()) +
           ", speechSeconds: " + NumberText::describe(speechSeconds) + ", condition: " +
           std::string(rawValue(condition)) + ", weak: " + boolText(weak) +
           ", dimension: " + std::to_string(embedding.count()) + ")";
}

// This form has no entry for the number of speakers, unlike `description()`, so the two don't
// carry quite the same facts.
std::vector<std::pair<std::string, std::string>> VoiceprintSample::debugFields() const {
    return {{"id", id},
            {"sessionID", sessionID},
            {"speechSeconds", NumberText::describe(speechSeconds)},
            {"condition", std::string(rawValue(condition))},
            {"weak", boolText(weak)},
            {"dimension", std::to_string(embedding.count())}};
}

constexpr auto voiceprintSampleFields =
    AUREN_JSON_FIELDS(VoiceprintSample, id, sessionID, sessionName, speakerIDs, speechSeconds, embedding, condition,
        weak, droppedOutlierTurns, addedAt, generation, inputDigest);

AUREN_JSON_TREE_FUNCTIONS(VoiceprintSample, voiceprintSampleFields)

}  // namespace auren
