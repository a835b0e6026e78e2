/*
 * Changes the people store on request (remembering voices, suggestions, names, merges, calibrated
 * thresholds) and carries merges on into the meetings. A merge runs through a journal: a pending
 * line, the store update, a stored line, the meetings one by one, then a done line. An interrupted
 * merge can therefore be taken up again by retargetMeetings with the same request. Each meeting's
 * recognition results are changed under its speaker lock, and its exports are rewritten after that
 * lock is released. The other operations are single store updates, except turning remembering off
 * with existing voices forgotten, which goes through forget.
 */
#include "AurenMeeting/Workspace/People/PeopleManagement.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/People/MeetingVoiceScrub.hpp"
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Session/SessionArchiveLocks.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::VoiceProfileService {

namespace {

constexpr std::chrono::seconds retargetSpeakerLockWait{2};

// Merging into or out of a person who is being forgotten would move their samples while the forget
// is under way. Only person requests that name one of the two ids block; other kinds do not.
// Journal lines that cannot be read might be such a request, so they block as well.
void refuseMergeWhileForgetting(const std::string& from, const std::string& into, const SpeakerProfileStore& store) {
    for (const auto& request : store.pendingForgets()) {
        if (request.kind == ForgetRecord::Kind::profile && (request.profileID == from || request.profileID == into)) {
            throw AurenError::unavailable("One of these people is being forgotten; try the merge again in a moment.");
        }
    }
    if (store.forgetJournalHasUnreadableLines()) {
        throw AurenError::unavailable(
            "A newer version of Murmel is forgetting voices; merge these people once it has finished.");
    }
}

// Gives "1 meeting" for one and "3 meetings" for three. The caller uses it only for counts above
// zero.
std::string retargetUnfinishedMessage(int failures) {
    return "The people were merged, but " + std::to_string(failures) + (failures == 1 ? " meeting" : " meetings") +
           " could not be updated yet; Murmel finishes this next time. Until then they show no automatic name for "
           "that person.";
}

// Points the recognition results of one meeting at the merged person's
// destination; answers whether the meeting holds any recognition results.
// Every file step is taken in `env`.
bool retargetRecognition(const std::string& from, const std::filesystem::path& session,
                         const SpeakerProfileStore& store, const SystemEnv& env) {
    // Loaded anew for each meeting, so that a merge made meanwhile counts: with A merged into B
    // and B since into C, results naming A are pointed straight at C.
    const SpeakerProfileDatabase database = store.load();
    const std::string destination = mergedOnwards(from, database);
    // The store records no merge for this person, so there is nothing to point elsewhere and the
    // exports need no rewrite.
    if (destination == from) return false;
    const SessionSpeakerStore::FolderListing listing = SessionSpeakerStore::recognitionFiles(session, env);
    // Unlike a scrub, which deletes what it does not expect, a merge keeps it: only leftovers are
    // purged, and if anything else remains the meeting fails and the request stays open.
    if (listing.other) {
        const bool purged = SessionSpeakerStore::purgeRecognitionLeftovers(session, env);
        if (!purged || SessionSpeakerStore::recognitionFiles(session, env).other) {
            throw AurenError::unavailable(
                "This meeting holds recognition results a newer version of Murmel wrote; they are left as they are "
                "until that version runs.");
        }
    }
    const std::map<std::string, std::string> retargeting{{from, destination}};
    for (const auto& runID : listing.runIDs) {
        std::optional<RecognitionResult> result = SessionSpeakerStore::readRecognition(runID, session, env);
        if (!result) continue;
        if (result->retargetProfiles(retargeting)) SessionSpeakerStore::writeRecognition(*result, session, env);
    }
    // True even if no file changed. Should an earlier attempt have updated the results and then
    // failed at the exports, the next one finds nothing to change but still gets the exports
    // rewritten.
    return !listing.runIDs.empty();
}

}  // namespace

std::int64_t setRemember(bool on, bool forgetExisting, const SpeakerProfileStore& store,
                         const std::filesystem::path& sessionsRoot, const SystemEnv& env) {
    // Voices are forgotten only when remembering is turned off; with `on` set, forgetExisting has
    // no effect and the result is 0.
    if (!on && forgetExisting) {
        const std::int64_t removed = forget(store, sessionsRoot, true, allForgetRequest, {}, env);
        log().notice("Remember voices turned off");
        return removed;
    }
    store.update([&](SpeakerProfileDatabase& database) { database.rememberVoices = on; });
    log().notice("Remember voices turned %{public}s", {on ? "on" : "off"});
    return 0;
}

void setSuggestions(bool on, const std::string& profileID, const SpeakerProfileStore& store) {
    store.update([&](SpeakerProfileDatabase& database) {
        SpeakerProfile& person = database.profiles[profileIndex(profileID, database)];
        person.recognitionEnabled = on;
        // Cleared whichever way the switch is set, just as a rename does.
        person.provisional.reset();
    });
}

void rename(const std::string& profileID, const std::string& name, const SpeakerProfileStore& store) {
    requireValidName(name);
    const std::optional<std::string> cleaned = cleanName(name);
    // A name can pass the first check and still have nothing left after cleaning. Refusing it here
    // comes before the update, so the store is not touched.
    if (!cleaned || cleaned->empty()) throw AurenError::invalidInput("Give the new name.");
    store.update([&](SpeakerProfileDatabase& database) {
        SpeakerProfile& person = database.profiles[profileIndex(profileID, database)];
        person.displayName = *cleaned;
        person.provisional.reset();
    });
}

void mergeInDatabase(const std::string& profileID, const std::string& into, SpeakerProfileDatabase& database) {
    const std::size_t fromIndex = profileIndex(profileID, database);
    // Works on copies, and the model check below comes before the first write to the database, so
    // a refused merge leaves it as it was.
    SpeakerProfile target = database.profiles[profileIndex(into, database)];
    const SpeakerProfile from = database.profiles[fromIndex];
    // Models matter only when both sides have samples; a person without samples can be merged
    // whatever model is noted for them.
    if (!from.samples.empty() && !target.samples.empty() && from.embeddingModel != target.embeddingModel) {
        throw AurenError::invalidInput(
            "These two people have voice samples from different speaker models, so they can't be merged. Forget "
            "one person's samples first.");
    }
    for (const auto& sample : from.samples) {
        // Keeps one sample per meeting, the one with more speech. If both have a sample from the
        // same meeting, 30 s from the merged person replaces 12 s held by the target; on a tie the
        // target's own stays.
        auto same = std::find_if(target.samples.begin(), target.samples.end(),
                                 [&](const VoiceprintSample& held) { return held.sessionID == sample.sessionID; });
        if (same == target.samples.end()) {
            target.samples.push_back(sample);
        } else if (sample.speechSeconds > same->speechSeconds) {
            *same = sample;
        }
    }
    if (!target.embeddingModel) target.embeddingModel = from.embeddingModel;
    // Runs after the model was taken over, so that a merged person without samples ends up with no
    // model.
    if (target.samples.empty()) target.embeddingModel.reset();
    std::map<std::string, std::string> merges = database.mergedInto.value_or(std::map<std::string, std::string>{});
    // Earlier entries stay as they are: with X already merged into A, merging A into B leaves X to
    // A and adds A to B, and mergedOnwards follows the chain.
    merges[profileID] = into;
    database.mergedInto = std::move(merges);
    target.provisional.reset();
    target.isSelf = target.isSelf || from.isSelf;
    target.createdAt = std::min(target.createdAt, from.createdAt);
    target.lastUsedAt = std::max(target.lastUsedAt, from.lastUsedAt);
    // The target is written back before the erase because erasing shifts later positions: with the
    // merged person at 0 and the target at 2, the target moves to 1. Overwriting an element moves
    // nothing, so fromIndex still holds.
    database.profiles[profileIndex(into, database)] = std::move(target);
    database.profiles.erase(database.profiles.begin() + static_cast<std::ptrdiff_t>(fromIndex));
}

void merge(const std::string& profileID, const std::string& into, const SpeakerProfileStore& store,
           const std::filesystem::path& sessionsRoot, const SystemEnv& env) {
    if (profileID == into) throw AurenError::invalidInput("Choose two different people to merge.");
    refuseMergeWhileForgetting(profileID, into, store);
    ForgetRecord request;
    request.schemaVersion = ForgetRecord::currentSchemaVersion;
    request.id = newUUIDString();
    request.kind = ForgetRecord::Kind::merge;
    request.profileID = profileID;
    request.targetProfileID = into;
    request.state = ForgetRecord::pending;
    // Written before the store changes. If the update throws or the process ends here, the pending
    // line remains, and retargetMeetings later decides from the database whether the merge took
    // place.
    store.appendForgetRecord(request);
    store.update([&](SpeakerProfileDatabase& database) {
        // Asked again inside the update, since a forget request may have been journalled after the
        // first check.
        refuseMergeWhileForgetting(profileID, into, store);
        mergeInDatabase(profileID, into, database);
    });
    store.appendForgetRecord(ForgetRecord::storedLine(request.id, std::nullopt));
    log().notice("Merged two people");
    // An error from here does not undo the merge: the store already holds it and only meetings
    // remain to be updated.
    retargetMeetings(request, store, sessionsRoot, env);
}

void retargetMeetings(const ForgetRecord& request, const SpeakerProfileStore& store,
                      const std::filesystem::path& sessionsRoot, const SystemEnv& env) {
    if (!request.profileID || !request.targetProfileID) return;
    const std::string& from = *request.profileID;
    const std::string& into = *request.targetProfileID;
    const SpeakerProfileDatabase database = store.load();
    // No stored line means the merge stopped somewhere around the store update. If the database
    // maps `from` directly to `into`, the update went through and just the line is added;
    // otherwise nothing was merged and the request is closed.
    if (!store.storedForget(request.id)) {
        const bool merged = database.mergedInto && database.mergedInto->contains(from) &&
                            database.mergedInto->at(from) == into;
        if (!merged) {
            log().notice("Dropped a merge whose store write never happened");
            store.appendForgetRecord(ForgetRecord::doneLine(request.id));
            return;
        }
        store.appendForgetRecord(ForgetRecord::storedLine(request.id, std::nullopt));
    }
    // The target may itself have been merged since, so the end of its chain has to exist, not the
    // target. If that person is gone there is no one to point the meetings at, and the request is
    // closed.
    const std::string destination = mergedOnwards(into, database);
    const bool present = std::any_of(database.profiles.begin(), database.profiles.end(),
                                     [&](const SpeakerProfile& person) { return person.id == destination; });
    if (!present) {
        log().notice("Dropped a merge whose target is no longer in the store");
        store.appendForgetRecord(ForgetRecord::doneLine(request.id));
        return;
    }
    int failures = 0;
    for (const auto& folder : sessionFolders(sessionsRoot)) {
        try {
            // A meeting that fails is counted and the rest are still visited, so one damaged
            // folder does not hold up the others.
            retarget(from, folder, store, env);
        } catch (...) {
            ++failures;
            log().error("Cannot point a meeting at the person two people were merged into yet: %{public}s",
                        {ProcessSpawner::logCategory(std::current_exception())});
        }
    }
    // Thrown before the done line, which keeps the request open. The next run visits every meeting
    // again, including those already updated.
    if (failures > 0) throw AurenError::incomplete(retargetUnfinishedMessage(failures));
    store.appendForgetRecord(ForgetRecord::doneLine(request.id));
}

void retarget(const std::string& from, const std::filesystem::path& session, const SpeakerProfileStore& store,
              const SystemEnv& env) {
    struct stat status {};
    if (::lstat(SessionPaths::manifest(session).c_str(), &status) != 0) {
        const int error = errno;
        // A folder without a manifest is passed over without counting as a failure. One that has a
        // manifest that cannot be read does fail, before any of its files are changed.
        if (error == ENOENT || error == ENOTDIR) return;
        throw AurenError::io("Cannot inspect a meeting folder: " + systemReason(error) + ".");
    }
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput("A meeting's manifest.json is not a regular file.");
    (void)SessionArchiveRules::readManifest(session, env);
    // The lock covers only the recognition results. It has to be released before rewriteExports,
    // which takes the same speaker lock itself.
    const bool recognised = SessionArchiveLocks::withSpeakerLock(
        session, retargetSpeakerLockWait, env, [&] { return retargetRecognition(from, session, store, env); });
    // The exports name recognised voices only while recognition is allowed:
    // another person's forget still short of its meetings must not see its
    // voices named again here.
    if (recognised && hasGeneratedExports(session)) rewriteExports(session, store, env);
}

RecognitionCalibration::Calibration applyCalibration(const SpeakerProfileStore& store) {
    RecognitionCalibration::Calibration saved = store.update([](SpeakerProfileDatabase& database) {
        const std::vector<EmbeddingModelID> models = RecognitionCalibration::models(database);
        // Distances from different speaker models do not compare, so a mix is refused before any
        // threshold is worked out.
        if (models.size() > 1) {
            throw AurenError::invalidInput("Voice samples come from " + std::to_string(models.size()) +
                                           " speaker models, whose distances can't be compared. Forget the samples "
                                           "of the older model, then calibrate again.");
        }
        if (std::optional<RecognitionCalibration::Calibration> calibration =
                RecognitionCalibration::calibration(database)) {
            // Thresholds and model are saved together, as the thresholds hold only for distances
            // of that model. Removing the reset time ends the record of an earlier reset.
            database.calibratedThresholds = calibration->thresholds;
            database.calibratedModel = calibration->model;
            database.calibrationResetAt.reset();
            return *calibration;
        }
        RecognitionCalibration::Distances distances;
        // Measured only to fill in the counts of the message. Without samples there is no model to
        // measure, and front() on the empty list would be undefined, so the counts of a fresh
        // Distances are used.
        if (!models.empty()) distances = RecognitionCalibration::distances(database, models.front());
        throw AurenError::invalidInput(
            "Calibration needs voice samples from at least 3 meetings and at least 2 people with samples from 2 or "
            "more meetings; there are " +
            std::to_string(distances.meetings) + " and " + std::to_string(distances.repeatedPeople) + ".");
    });
    log().notice("Saved calibrated recognition thresholds");
    return saved;
}

std::optional<std::string> calibrationResetNote(const std::optional<SpeakerProfileDatabase>& before,
                                                const std::optional<SpeakerProfileDatabase>& after) {
    if (!before || !after) return std::nullopt;
    // Gives the note only if this change took usable thresholds away: they were valid for their
    // model before, are absent now, and the reset time is new. With no reset time before and one
    // after, the note is given; with the same time on both sides, the reset is an older one and it
    // is not.
    if (!before->calibratedThresholdsFor(before->calibratedModel)) return std::nullopt;
    if (after->calibratedThresholds) return std::nullopt;
    if (!after->calibrationResetAt || before->calibrationResetAt == after->calibrationResetAt) return std::nullopt;
    return std::string(calibrationResetNoteText);
}

}  // namespace auren::VoiceProfileService
