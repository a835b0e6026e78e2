/*
 * Turns the people database and an already sorted list of profiles into a plain export value, then
 * writes that value as JSON. `make` copies each profile and its samples through the two helpers,
 * and the `to_json` overloads, which nlohmann::json finds by argument type, nest in the same way:
 * export, people, samples. Voiceprints are left out while copying, so the JSON step needs no flag
 * of its own.
 */
#include "AurenMeeting/PeopleStore/PeopleExport.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {

namespace {

PeopleExport::Sample exportedSample(const VoiceprintSample& sample, bool includeVoiceprints) {
    PeopleExport::Sample value;
    value.id = sample.id;
    value.sessionID = sample.sessionID;
    value.sessionName = sample.sessionName;
    value.speakerIDs = sample.speakerIDs;
    value.speechSeconds = sample.speechSeconds;
    value.condition = sample.condition;
    value.weak = sample.weak;
    value.droppedOutlierTurns = sample.droppedOutlierTurns;
    value.addedAt = sample.addedAt;
    // The one field that hangs on the flag; without it `embedding` keeps its default while the
    // rest of the sample is still exported.
    if (includeVoiceprints) value.embedding = sample.embedding;
    return value;
}

PeopleExport::Person exportedPerson(const SpeakerProfile& profile, bool includeVoiceprints) {
    PeopleExport::Person value;
    value.id = profile.id;
    value.name = profile.displayName;
    value.isSelf = profile.isSelf;
    value.createdAt = profile.createdAt;
    value.lastUsedAt = profile.lastUsedAt;
    value.suggestions = profile.recognitionEnabled;
    value.embeddingModel = profile.embeddingModel;
    value.samples.reserve(profile.samples.size());
    for (const auto& sample : profile.samples) value.samples.push_back(exportedSample(sample, includeVoiceprints));
    return value;
}

}  // namespace

PeopleExport PeopleExport::make(const SpeakerProfileDatabase& database, const std::vector<SpeakerProfile>& sortedPeople,
                                bool includeVoiceprints, Date now) {
    PeopleExport value;
    value.exportedAt = now;
    value.rememberVoices = database.rememberVoices;
    // Tells just whether thresholds exist for the model the database names as calibrated; the
    // thresholds themselves stay out of the export.
    value.calibrated = database.calibratedThresholdsFor(database.calibratedModel).has_value();
    value.people.reserve(sortedPeople.size());
    // The caller's order is the order in the export; nothing is sorted or filtered here.
    for (const auto& profile : sortedPeople) value.people.push_back(exportedPerson(profile, includeVoiceprints));
    return value;
}

void to_json(nlohmann::json& j, const PeopleExport::Sample& value) {
    // Assigning a fresh object drops whatever `j` held before.
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["sessionID"] = value.sessionID;
    j["sessionName"] = value.sessionName;
    j["speakerIDs"] = value.speakerIDs;
    j["speechSeconds"] = value.speechSeconds;
    j["condition"] = value.condition;
    j["weak"] = value.weak;
    j["droppedOutlierTurns"] = value.droppedOutlierTurns;
    j["addedAt"] = value.addedAt;
    AurenJSON::encodeIfPresent(j, "embedding", value.embedding);
}

void to_json(nlohmann::json& j, const PeopleExport::Person& value) {
    j = nlohmann::json::object();
    j["id"] = value.id;
    j["name"] = value.name;
    j["isSelf"] = value.isSelf;
    j["createdAt"] = value.createdAt;
    j["lastUsedAt"] = value.lastUsedAt;
    j["suggestions"] = value.suggestions;
    AurenJSON::encodeIfPresent(j, "embeddingModel", value.embeddingModel);
    j["samples"] = value.samples;
}

void to_json(nlohmann::json& j, const PeopleExport& value) {
    j = nlohmann::json::object();
    // `make` sets neither this nor `format`, so both carry the values the type starts with.
    j["schemaVersion"] = value.schemaVersion;
    j["format"] = value.format;
    j["exportedAt"] = value.exportedAt;
    j["rememberVoices"] = value.rememberVoices;
    j["calibrated"] = value.calibrated;
    j["people"] = value.people;
}

}  // namespace auren
