/*
 * Carries out requests to forget voices as journaled steps that a later call can pick up. Each
 * public form supplies a listing to forget, which journals the record and hands it to perform.
 * perform changes the people store through forgetInDatabase, scrubs the meeting folders chosen for
 * the request's kind, then rewrites the exports of the folders whose scrub asked for it. The lines
 * "stored", "cleaned" and "done" are written after their steps, so the journal, not memory, tells
 * a repeated call what is left.
 */
#include "AurenMeeting/Workspace/People/VoiceForgetting.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/ClosedEnum.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/People/MeetingVoiceScrub.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::VoiceProfileService {

namespace {

std::string forgetKindText(const ForgetRecord& request) {
    return request.kind ? std::string(rawValue(*request.kind)) : std::string("?");
}

// Looks the request up by id in the journal instead of trusting the record's own state, because a
// caller may hold a copy that another call has finished since.
bool forgetIsStillPending(const ForgetRecord& request, const SpeakerProfileStore& store) {
    const std::vector<ForgetRecord> pending = store.pendingForgets();
    return std::any_of(pending.begin(), pending.end(),
                       [&](const ForgetRecord& candidate) { return candidate.id == request.id; });
}

// The meeting folders a request scrubs, in order.
std::vector<std::filesystem::path> forgetFolders(const ForgetRecord& request,
                                                 const std::filesystem::path& sessionsRoot) {
    // The kind must be set here; perform returns early for a record without one. Person and all
    // requests visit every meeting folder, whatever sessionIDs lists, while a sample request
    // visits just the listed meetings.
    switch (*request.kind) {
        case ForgetRecord::Kind::sample: {
            std::vector<std::filesystem::path> folders;
            if (!request.sessionIDs) return folders;
            for (const auto& sessionID : *request.sessionIDs) {
                // Ids come from a file: only a token becomes part of a path.
                if (!SessionArchiveRules::validToken(sessionID)) continue;
                // A meeting for which sessionFolder gives nothing is left out without counting as
                // a failure, so it cannot keep the request pending.
                if (auto folder = sessionFolder(SessionPaths::folder(sessionID, sessionsRoot))) {
                    folders.push_back(std::move(*folder));
                }
            }
            return folders;
        }
        case ForgetRecord::Kind::profile:
        case ForgetRecord::Kind::all: return sessionFolders(sessionsRoot);
        case ForgetRecord::Kind::session:
        case ForgetRecord::Kind::merge: return {};
    }
    return {};
}

std::string forgetUnfinishedMessage(int failures) {
    return "The voices were forgotten, but " + std::to_string(failures) + (failures == 1 ? " meeting" : " meetings") +
           " could not be cleaned up yet; Murmel finishes this next time.";
}

}  // namespace

// Names the owner as well as the sample, because the meeting scrub works with a person. The throw
// at the end leaves the listing before there is a record to journal.
ForgetRecord sampleForgetRequest(const std::string& sampleID, const SpeakerProfileDatabase& database) {
    for (const auto& person : database.profiles) {
        for (const auto& sample : person.samples) {
            if (sample.id != sampleID) continue;
            ForgetRecord request;
            request.kind = ForgetRecord::Kind::sample;
            request.profileID = person.id;
            request.sampleIDs = std::vector<std::string>{sampleID};
            request.sessionIDs = std::vector<std::string>{sample.sessionID};
            return request;
        }
    }
    throw AurenError::invalidInput("There is no voice sample " + sampleID + ".");
}

ForgetRecord personForgetRequest(const std::string& profileID, const SpeakerProfileDatabase& database) {
    const auto person = std::find_if(database.profiles.begin(), database.profiles.end(),
                                     [&](const SpeakerProfile& candidate) { return candidate.id == profileID; });
    if (person == database.profiles.end()) throw AurenError::invalidInput("There is no person " + profileID + ".");
    ForgetRecord request;
    request.kind = ForgetRecord::Kind::profile;
    request.profileID = profileID;
    std::vector<std::string> samples;
    std::vector<std::string> sessions;
    for (const auto& sample : person->samples) {
        samples.push_back(sample.id);
        sessions.push_back(sample.sessionID);
    }
    request.sampleIDs = std::move(samples);
    // Samples stay complete but meetings are listed once: three samples from meetings A, A and B
    // give three sample ids and the sessions A, B.
    request.sessionIDs = unique(sessions);
    return request;
}

ForgetRecord meetingForgetRequest(const std::string& sessionID, const SpeakerProfileDatabase& database) {
    ForgetRecord request;
    request.kind = ForgetRecord::Kind::session;
    std::vector<std::string> samples;
    for (const auto& person : database.profiles) {
        for (const auto& sample : person.samples) {
            if (sample.sessionID == sessionID) samples.push_back(sample.id);
        }
    }
    // The sample ids found now are recorded beside the meeting id. forgetInDatabase matches either
    // one, so a sample learned from this meeting after the listing is removed too.
    request.sampleIDs = std::move(samples);
    request.sessionIDs = std::vector<std::string>{sessionID};
    return request;
}

ForgetRecord allForgetRequest(const SpeakerProfileDatabase& database) {
    ForgetRecord request;
    request.kind = ForgetRecord::Kind::all;
    std::vector<std::string> samples;
    for (const auto& person : database.profiles) {
        for (const auto& sample : person.samples) samples.push_back(sample.id);
    }
    request.sampleIDs = std::move(samples);
    return request;
}

std::int64_t forgetSample(const std::string& sampleID, const SpeakerProfileStore& store,
                          const std::filesystem::path& sessionsRoot, const SystemEnv& env) {
    return forget(
        store, sessionsRoot, false,
        [&](const SpeakerProfileDatabase& database) { return sampleForgetRequest(sampleID, database); }, {}, env);
}

std::int64_t forgetPerson(const std::string& profileID, const SpeakerProfileStore& store,
                          const std::filesystem::path& sessionsRoot, const SystemEnv& env) {
    return forget(
        store, sessionsRoot, false,
        [&](const SpeakerProfileDatabase& database) { return personForgetRequest(profileID, database); }, {}, env);
}

// The sessions root is passed because forget takes one; forgetFolders returns no folder for a
// meeting request, so nothing under it is scrubbed.
std::int64_t forgetMeeting(const std::string& sessionID, const SpeakerProfileStore& store, const SystemEnv& env) {
    return forget(
        store, AurenPaths::sessions(), false,
        [&](const SpeakerProfileDatabase& database) { return meetingForgetRequest(sessionID, database); }, {}, env);
}

std::int64_t forgetAll(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot,
                       const SystemEnv& env) {
    return forget(store, sessionsRoot, false, allForgetRequest, {}, env);
}

std::int64_t forget(const SpeakerProfileStore& store, const std::filesystem::path& sessionsRoot,
                    bool turnRememberOff, const ForgetListing& listing,
                    const AfterForgetStoreUpdate& afterStoreUpdate, const SystemEnv& env) {
    const std::optional<ForgetRecord> request =
        store.appendForgetRecord([&](const SpeakerProfileDatabase& database) -> std::optional<ForgetRecord> {
            ForgetRecord record = listing(database);
            record.schemaVersion = ForgetRecord::currentSchemaVersion;
            record.id = newUUIDString();
            record.state = ForgetRecord::pending;
            // The mark is either true or absent, never false. forgetInDatabase compares with true,
            // so an absent mark leaves remembering as it is.
            record.turnRememberOff = turnRememberOff ? std::optional<bool>(true) : std::nullopt;
            return record;
        });
    const std::int64_t removed = perform(*request, store, sessionsRoot, afterStoreUpdate, env);
    log().notice("Forgot voices (%{public}s)", {forgetKindText(*request)});
    return removed;
}

std::int64_t perform(const ForgetRecord& request, const SpeakerProfileStore& store,
                     const std::filesystem::path& sessionsRoot, const AfterForgetStoreUpdate& afterStoreUpdate,
                     const SystemEnv& env) {
    if (!request.kind || *request.kind == ForgetRecord::Kind::merge) return 0;
    if (!forgetIsStillPending(request, store)) return 0;

    // The "stored" line carries the person found by the store step, which may differ from the one
    // requested when the samples have moved to someone else. A resumed call has to take the person
    // from there, since the samples that would reveal the owner are gone by then.
    const std::optional<ForgetRecord> stored = store.storedForget(request.id);
    std::optional<std::string> person = stored && stored->profileID ? stored->profileID : request.profileID;
    std::int64_t removed = 0;
    if (!stored) {
        const ForgetStoreStep step =
            store.update([&](SpeakerProfileDatabase& database) { return forgetInDatabase(request, database); });
        // If person P was asked for but Q now holds the sample, the owner is Q, and both the
        // journal line and the scrub below use Q. Without an owner the requested person stays.
        if (step.owner) person = step.owner;
        // Written after the update, never before: a line without its update would make a resumed
        // call skip the removal. A stop between the two just repeats the update, which no longer
        // finds the removed samples.
        store.appendForgetRecord(ForgetRecord::storedLine(request.id, person));
        removed = step.removed;
    }
    (void)store.purgeTemporaryFiles();
    if (afterStoreUpdate) afterStoreUpdate();

    int meetingFailures = 0;
    std::vector<std::filesystem::path> rewrites;
    for (const auto& folder : forgetFolders(request, sessionsRoot)) {
        try {
            // The store step comes first, so the scrub sees the people as they are after the
            // forget. A true result queues the folder for the export pass below.
            if (scrub(folder, *request.kind, person, store, env)) rewrites.push_back(folder);
        } catch (...) {
            // A failing meeting is counted and the loop goes on, so one busy folder does not hold
            // back the others.
            ++meetingFailures;
            log().error("Cannot remove forgotten voices from a meeting yet: %{public}s",
                        {ProcessSpawner::logCategory(std::current_exception())});
        }
    }
    // Written once, and not until every scrub of this call succeeded. The folders are still
    // visited again on a resume, which is why the journal is asked first to avoid a second line.
    if (meetingFailures == 0 && !store.forgetIsCleaned(request.id)) {
        store.appendForgetRecord(ForgetRecord::cleanedLine(request.id));
    }
    int exportFailures = 0;
    for (const auto& folder : rewrites) {
        try {
            rewriteExports(folder, store, env);
        } catch (...) {
            ++exportFailures;
            log().error("Cannot rewrite a meeting's exports after a forget yet: %{public}s",
                        {ProcessSpawner::logCategory(std::current_exception())});
        }
    }
    // Throwing before the "done" line is what keeps the request pending. A folder whose scrub
    // threw is not in rewrites, so two failed scrubs and one failed export are reported as 3
    // meetings.
    if (meetingFailures + exportFailures > 0) {
        throw AurenError::incomplete(forgetUnfinishedMessage(meetingFailures + exportFailures));
    }
    store.appendForgetRecord(ForgetRecord::doneLine(request.id));
    return removed;
}

ForgetStoreStep forgetInDatabase(const ForgetRecord& request, SpeakerProfileDatabase& database) {
    // Counted before anything is erased, so that samples going away with a removed person are part
    // of the result as well.
    const std::size_t before = database.sampleCount();
    const std::vector<std::string> noIDs;
    const std::vector<std::string>& sampleIDs = request.sampleIDs ? *request.sampleIDs : noIDs;
    const std::vector<std::string>& sessionIDs = request.sessionIDs ? *request.sessionIDs : noIDs;
    const std::set<std::string> samples(sampleIDs.begin(), sampleIDs.end());
    const std::set<std::string> meetings(sessionIDs.begin(), sessionIDs.end());
    const std::optional<ForgetRecord::Kind> kind = request.kind;
    ForgetStoreStep step;
    if (request.turnRememberOff == true) database.rememberVoices = false;
    if (kind == ForgetRecord::Kind::profile && request.profileID) {
        std::erase_if(database.profiles,
                      [&](const SpeakerProfile& person) { return person.id == *request.profileID; });
    }
    // Runs after the person is removed and before the samples are erased. That way it finds
    // somebody else who holds listed samples, for instance after a merge: with P removed and
    // sample s2 now under Q, the owner is Q. Once the samples were erased nothing would match. The
    // first holder wins.
    if (kind == ForgetRecord::Kind::sample || kind == ForgetRecord::Kind::profile) {
        for (const auto& person : database.profiles) {
            const bool holds = std::any_of(person.samples.begin(), person.samples.end(),
                                           [&](const VoiceprintSample& sample) { return samples.contains(sample.id); });
            if (holds) {
                step.owner = person.id;
                break;
            }
        }
    }
    for (auto& person : database.profiles) {
        std::erase_if(person.samples, [&](const VoiceprintSample& sample) {
            return kind == ForgetRecord::Kind::all || samples.contains(sample.id) ||
                   (kind == ForgetRecord::Kind::session && meetings.contains(sample.sessionID));
        });
        // With no samples left there is nothing the model could describe, and a cleared model does
        // not tie later samples to it. People who had no samples before are covered too.
        if (person.samples.empty()) person.embeddingModel.reset();
    }
    // A missing epoch counts as 0, so the first forget makes it 1. It moves even when no sample
    // was removed.
    database.forgetEpoch = database.forgetEpoch.value_or(0) + 1;
    // Both counts are cast to signed before the subtraction: 7 samples before and 4 after give 3.
    step.removed = static_cast<std::int64_t>(before) - static_cast<std::int64_t>(database.sampleCount());
    return step;
}

std::vector<std::string> unique(const std::vector<std::string>& values) {
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto& value : values) {
        // insert reports false in second for a value already seen, so B, A, B becomes B, A.
        if (seen.insert(value).second) kept.push_back(value);
    }
    return kept;
}

}  // namespace auren::VoiceProfileService
