#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/People/SpeakerProfileDatabase.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "ToolTestSupport.hpp"

namespace auren::testsupport {

inline const Date peopleDay = std::chrono::sys_days{std::chrono::year{2025} / 3 / 4} + std::chrono::hours{9};
inline const EmbeddingModelID peopleModel{"voice-model", "r1"};

// The line a change of the voice samples prints when it reset the calibration.
inline const std::string resetNote =
    "The voice samples changed, so the calibration was reset: new meetings only suggest names, and name nobody "
    "automatically, until you calibrate again (murmel people calibrate --apply).\n";

// A voice sample of `seconds` of speech from the meeting `session`.
inline VoiceprintSample voiceSample(std::string id, std::string session, double seconds = 42.4,
                                    RecordingCondition condition = RecordingCondition::room, bool weak = false) {
    VoiceprintSample value;
    value.id = std::move(id);
    value.sessionID = std::move(session);
    value.sessionName = "Weekly sync";
    value.speakerIDs = {"S1"};
    value.speechSeconds = seconds;
    value.embedding = FloatVector{{1.0F, -0.5F}};
    value.condition = condition;
    value.weak = weak;
    value.addedAt = peopleDay;
    return value;
}

// A person last used `minutes` after peopleDay; with samples, of peopleModel.
inline SpeakerProfile knownPerson(std::string id, std::string name, std::vector<VoiceprintSample> samples = {},
                                  int minutes = 0) {
    SpeakerProfile value;
    value.id = std::move(id);
    value.displayName = std::move(name);
    value.createdAt = peopleDay;
    value.lastUsedAt = peopleDay + std::chrono::minutes{minutes};
    if (!samples.empty()) value.embeddingModel = peopleModel;
    value.samples = std::move(samples);
    return value;
}

// Thresholds a calibration of peopleModel could have saved.
inline void calibrate(SpeakerProfileDatabase& database) {
    database.calibratedThresholds = RecognitionThresholds{0.3, 0.1, 0.5, 5};
    database.calibratedModel = peopleModel;
}

// Scratch support, sessions, data, configuration, state and cache folders
// on which the `people` commands of the real tool run; meetings are built
// in its sessions folder.
class PeopleToolHome {
public:
    std::filesystem::path sessions() const { return folders.sessions(); }
    std::filesystem::path support() const { return folders.support(); }
    std::map<std::string, std::string> environment() const {
        std::map<std::string, std::string> values = folders.environment();
        values["XDG_DATA_HOME"] = (folders.path() / "data").string();
        values["XDG_CONFIG_HOME"] = (folders.path() / "config").string();
        values["XDG_STATE_HOME"] = (folders.path() / "state").string();
        values["HOME"] = (folders.path() / "home").string();
        return values;
    }

    // murmel people <arguments>...
    ToolRun people(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "people");
        return runMurmel(arguments, environment());
    }

    SpeakerProfileStore store() const { return SpeakerProfileStore(support() / "Speakers", testsupport::testEnv()); }
    // Saves `database` as the people store, through the store itself.
    void save(const SpeakerProfileDatabase& database) const {
        store().update([&](SpeakerProfileDatabase& stored) { stored = database; });
    }
    // The store with these people, voices remembered.
    void save(std::vector<SpeakerProfile> people) const {
        SpeakerProfileDatabase database;
        database.profiles = std::move(people);
        save(database);
    }
    SpeakerProfileDatabase load() const { return store().load(); }

    // Every file of the people folder with its bytes.
    std::map<std::string, std::string> storeFiles() const {
        std::map<std::string, std::string> files;
        if (!std::filesystem::exists(store().directory())) return files;
        for (const auto& entry : std::filesystem::directory_iterator(store().directory())) {
            if (entry.is_regular_file()) files[entry.path().filename().string()] = readFile(entry.path());
        }
        return files;
    }

    SessionFolders folders;
};

}  // namespace auren::testsupport
