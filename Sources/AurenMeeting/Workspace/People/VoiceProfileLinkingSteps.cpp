#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSampleSync.hpp"

// The steps around a link's save: finding or creating the person, taking a
// created person up or rolling it back, and syncing the samples after an
// edit that was saved but not finished.
namespace auren::VoiceProfileService {

namespace {

// Logs `format` at error level with the category of the error being handled.
void linkingLogFailure(const char* format) noexcept {
    try {
        log().error(format, {ProcessSpawner::logCategory(std::current_exception())});
    } catch (...) {
        // A log line that cannot be written changes nothing of the outcome.
    }
}

}  // namespace

std::pair<SpeakerProfile, bool> resolve(const ProfileTarget& target, const SpeakerProfileStore& store,
                                        const SystemEnv& env) {
    if (target.kind == ProfileTarget::Kind::existing) {
        const SpeakerProfileDatabase database = store.load();
        return {database.profiles[profileIndex(target.value, database)], false};
    }
    requireValidName(target.value);
    const std::optional<std::string> name = cleanName(target.value);
    if (!name) throw AurenError::invalidInput("A new person needs a name.");
    SpeakerProfile person(newUUIDString(), *name, SpeakerEditor::batchTime(env), std::nullopt, false, std::nullopt,
                          true, {}, true);
    store.update([&](SpeakerProfileDatabase& database) {
        // A link to a new person that was cut off (killed after the person
        // was saved, before the link or before the person was taken up)
        // left that person unfinished; its retry goes on with them rather
        // than making a second person of the name.
        const auto left =
            std::find_if(database.profiles.begin(), database.profiles.end(), [&](const SpeakerProfile& p) {
                return p.provisional == true && p.displayName == *name && p.samples.empty() && !p.isSelf;
            });
        if (left != database.profiles.end()) {
            person = *left;
            return;
        }
        database.profiles.push_back(person);
    });
    return {std::move(person), true};
}

void takeUp(const std::set<std::string>& created, const std::map<std::string, std::string>& names,
            const SpeakerProfileStore& store, const SystemEnv& env) noexcept {
    try {
        std::map<std::string, std::string> claimed;
        for (const auto& [id, name] : names) {
            if (created.contains(id)) claimed.emplace(id, name);
        }
        if (claimed.empty()) return;
        try {
            SpeakerEditor::claimPeople(claimed, {}, &store, SpeakerEditor::batchTime(env));
            return;
        } catch (...) {
            // Tried once more below.
        }
        SpeakerEditor::claimPeople(claimed, {}, &store, SpeakerEditor::batchTime(env));
    } catch (...) {
        linkingLogFailure("The link was saved, but the person it created is still marked unfinished: %{public}s");
    }
}

void rollBack(const std::set<std::string>& created, const SpeakerProfileStore& store) noexcept {
    if (created.empty()) return;
    try {
        store.update([&](SpeakerProfileDatabase& database) {
            std::erase_if(database.profiles, [&](const SpeakerProfile& person) {
                return created.contains(person.id) && person.samples.empty() && person.provisional == true;
            });
        });
    } catch (...) {
        linkingLogFailure("Cannot remove a person whose link was refused: %{public}s");
    }
}

void syncAfterSavedEdit(const AurenError& error, const SampleSyncRequest& sync) {
    try {
        syncSamples(sync);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (...) {
        throw AurenError::incomplete(error.message() +
                                     " A voice sample learned from this meeting could not be updated either: " +
                                     errorDescription(std::current_exception()));
    }
    throw error;
}

void refreshSamples(const AurenError& afterSaving, const std::filesystem::path& session,
                    VoiceSampleExtractor* extractor, const SpeakerProfileStore& store, const SystemEnv& env,
                    std::stop_token stop) {
    syncAfterSavedEdit(afterSaving, {.session = session,
                                     .extractor = extractor,
                                     .store = store,
                                     .stop = std::move(stop),
                                     .env = env});
}

}  // namespace auren::VoiceProfileService
