#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/JSON/JSONForward.hpp"
#include "AurenCore/People/EmbeddingModelID.hpp"
#include "AurenCore/People/FloatVector.hpp"
#include "AurenCore/People/RecordingCondition.hpp"
#include "AurenCore/People/SpeakerProfileDatabase.hpp"

namespace auren {

// The people export, format "auren-people": the whole people store as one
// document for the user. Only ever written. Voiceprints (the embeddings) are
// in it only when asked for; the samples' generation and input digest, the
// people's provisional mark and the store's bookkeeping (forget epoch, merges,
// calibration values) never are.
struct PeopleExport {
    static constexpr std::int64_t currentSchemaVersion = 1;
    static constexpr const char* formatName = "auren-people";

    // One voice sample of a person.
    struct Sample {
        std::string id;
        std::string sessionID;
        std::string sessionName;
        std::vector<std::string> speakerIDs;
        double speechSeconds = 0;
        RecordingCondition condition = RecordingCondition::room;
        bool weak = false;
        std::int64_t droppedOutlierTurns = 0;
        Date addedAt{};
        std::optional<FloatVector> embedding;  // only when voiceprints are exported

        bool operator==(const Sample&) const = default;
    };

    // One known person.
    struct Person {
        std::string id;
        std::string name;
        bool isSelf = false;
        Date createdAt{};
        Date lastUsedAt{};
        bool suggestions = false;  // recognition is on for the person
        std::optional<EmbeddingModelID> embeddingModel;
        std::vector<Sample> samples;  // in the store's order

        bool operator==(const Person&) const = default;
    };

    std::int64_t schemaVersion = currentSchemaVersion;
    std::string format = formatName;
    Date exportedAt{};
    bool rememberVoices = true;
    bool calibrated = false;      // thresholds are stored for the stored calibration model
    std::vector<Person> people;   // in display order

    // The export of `database` at `now`: people in display order (the caller
    // sorts them; see VoiceProfileService::sortedPeople), samples as stored.
    static PeopleExport make(const SpeakerProfileDatabase& database, const std::vector<SpeakerProfile>& sortedPeople,
                             bool includeVoiceprints, Date now);

    bool operator==(const PeopleExport&) const = default;
};

void to_json(nlohmann::json& j, const PeopleExport::Sample& value);
void to_json(nlohmann::json& j, const PeopleExport::Person& value);
void to_json(nlohmann::json& j, const PeopleExport& value);

}  // namespace auren
