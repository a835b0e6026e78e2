/*
 * Copies the people store into a separate export document and writes that as JSON. The make
 * function takes the store-wide settings from the database and the people from the list the caller
 * has sorted, converting each person and then each of their samples. The voiceprint choice is
 * passed down to the sample conversion, and the field lists at the end name what each level
 * writes.
 */
#include "AurenMeeting/Finishing/PeopleStore/PeopleExport.hpp"

#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"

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
    // Otherwise the optional stays empty; this is the one place where an embedding enters the
    // export.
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

// The people come from `sortedPeople` alone, not from `database.profiles`, so the caller must pass
// a list made from the same database.
PeopleExport PeopleExport::make(const SpeakerProfileDatabase& database, const std::vector<SpeakerProfile>& sortedPeople,
                                bool includeVoiceprints, Date now) {
    PeopleExport value;
    value.exportedAt = now;
    value.rememberVoices = database.rememberVoices;
    // Only the presence of thresholds is exported, not their values.
    value.calibrated = database.calibratedThresholdsFor(database.calibratedModel).has_value();
    value.people.reserve(sortedPeople.size());
    for (const auto& profile : sortedPeople) value.people.push_back(exportedPerson(profile, includeVoiceprints));
    return value;
}

// The encoder gets its fields from this list, so a member added to the struct must be added here
// too to be exported.
constexpr auto peopleExportSampleWrittenFields =
    AUREN_JSON_FIELDS(PeopleExport::Sample, id, sessionID, sessionName, speakerIDs, speechSeconds, condition, weak,
        droppedOutlierTurns, addedAt, embedding);

void to_json(nlohmann::json& j, const PeopleExport::Sample& value) {
    JSONFields::encode(j, value, peopleExportSampleWrittenFields);
}

constexpr auto peopleExportPersonWrittenFields =
    AUREN_JSON_FIELDS(PeopleExport::Person, id, name, isSelf, createdAt, lastUsedAt, suggestions, embeddingModel,
        samples);

void to_json(nlohmann::json& j, const PeopleExport::Person& value) {
    JSONFields::encode(j, value, peopleExportPersonWrittenFields);
}

constexpr auto peopleExportWrittenFields =
    AUREN_JSON_FIELDS(PeopleExport, schemaVersion, format, exportedAt, rememberVoices, calibrated, people);

void to_json(nlohmann::json& j, const PeopleExport& value) { JSONFields::encode(j, value, peopleExportWrittenFields); }

}  // namespace auren
