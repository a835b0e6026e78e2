/*
 * Removes a forgotten person's voice entries from one meeting folder at a time, and finds the
 * meeting folders under a root. scrub takes the meeting's speaker lock, then the people store's
 * lock, builds one match rule from the locked database and hands it to the voice data step and
 * then to the recognition step. The voice data step rebuilds who spoke from run, transcript, edits
 * and recognition results, so it has to run while those results still name the person. Where
 * stored data cannot be judged, the steps delete it instead of keeping it. Export files are not
 * rewritten by scrub, which only answers whether some exist; rewriteExports is a separate call.
 */
#include "AurenMeeting/Workspace/People/MeetingVoiceScrub.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/VoiceSamples/VoiceSamplePlanning.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Session/SessionArchiveLocks.hpp"
#include "AurenStorage/Session/SessionArchiveRules.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::VoiceProfileService {

namespace {

constexpr std::chrono::seconds scrubSpeakerLockWait{2};

// Deletes the meeting's voice data after logging why.
bool scrubDropVoiceData(const std::filesystem::path& session, const SystemEnv& env, std::string_view why,
                        const std::vector<std::string>& arguments = {}) {
    // Logged before the deletion, so the reason is on record even if deleting throws. The result
    // is the constant false, which lets removeVoiceEntries return this call directly as its own
    // "all voice data is gone" answer.
    log().error(why, arguments);
    SessionSpeakerStore::deleteVoiceData(session, env);
    return false;
}

// Tells labels that cannot be used from a read that failed for another reason. These three kinds
// make scrubReadLabels delete the voice data; another kind is rethrown, so the voice data stays
// and the scrub counts as not done.
bool scrubUnreadableLabels(AurenError::Kind kind) {
    return kind == AurenError::Kind::invalidInput || kind == AurenError::Kind::unavailable ||
           kind == AurenError::Kind::incomplete;
}

// Closes the directory when the scope ends, also when sessionFolders throws after a failed
// listing. The null check covers a failed opendir. A copy would close the same stream twice, so
// keep it a single local.
struct ScrubFolderStream {
    DIR* stream;
    ~ScrubFolderStream() {
        if (stream != nullptr) ::closedir(stream);
    }
};

// What one run's voice data is cleaned against.
struct ScrubRunLabels {
    DiarizationRun run;
    Transcript transcript;
    EditJournal journal;
    std::optional<RecognitionResult> recognition;  // read only for a person request
};

// The run, its transcript, the complete edit journal and, with `forgotten`,
// the run's recognition result; nothing when one cannot be read safely, the
// meeting's voice data having been deleted instead. Read and deleted
// through the file steps of `env`.
std::optional<ScrubRunLabels> scrubReadLabels(const std::string& runID, const std::filesystem::path& session,
                                              const std::optional<std::string>& forgotten, const SystemEnv& env) {
    ScrubRunLabels labels;
    bool unreadable = false;
    try {
        // The run comes first because its transcriptID says which transcript to load.
        labels.run = SessionSpeakerStore::readRun(runID, session, env);
        labels.transcript = SessionFiles::transcript(labels.run.transcriptID, session, env);
        labels.journal = SessionSpeakerStore::readEdits(session, env);
    } catch (const AurenError& error) {
        if (!scrubUnreadableLabels(error.kind())) throw;
        unreadable = true;
    }
    if (unreadable) {
        scrubDropVoiceData(session, env, "Deleted a meeting's voice data whose speaker labels cannot be read");
        return std::nullopt;
    }
    // A journal can load and still lack edits. A lost edit might be the one that gave a turn to
    // the forgotten person, so cleaning by the remaining edits could leave that person's voice
    // behind.
    if (!labels.journal.isComplete()) {
        scrubDropVoiceData(session, env, "Deleted a meeting's voice data whose speaker edits cannot all be read");
        return std::nullopt;
    }
    // Without a person request the recognition field stays empty, and the projection attributes
    // speakers without recognised voices.
    if (!forgotten) return labels;
    try {
        labels.recognition = SessionSpeakerStore::readRecognition(runID, session, env);
    } catch (...) {
        unreadable = true;
    }
    if (unreadable) {
        scrubDropVoiceData(session, env, "Deleted a meeting's voice data whose recognition result cannot be read");
        return std::nullopt;
    }
    return labels;
}

// The clusters of the speakers attributed to the forgotten person and the
// keys of their turns' embeddings (a turn's id up to its first "/", which a
// split adds).
struct ScrubHits {
    std::set<std::string> clusters;
    std::set<std::string> turnKeys;
};

// Nothing when a turn of those speakers came from another speaker's cluster:
// that centroid still holds the person's speech.
std::optional<ScrubHits> scrubHits(const SpeakerProjection& projection, const ForgottenMatch& matches) {
    // Two passes are needed: the clusters of all matching speakers must be collected before a turn
    // can be checked against them. One person may be spread over several speakers, and their
    // clusters are pooled.
    ScrubHits hits;
    std::set<std::string> speakers;
    for (const auto& speaker : projection.speakers) {
        if (!matches(speaker.effectiveProfileID)) continue;
        speakers.insert(speaker.id);
        hits.clusters.insert(speaker.clusterIDs.begin(), speaker.clusterIDs.end());
    }
    for (const auto& turn : projection.turns) {
        if (!turn.speakerID || !speakers.contains(*turn.speakerID)) continue;
        // Example: the person's speakers own cluster c1, but an edit gave them a turn from c2.
        // Removing centroid c1 would leave their speech averaged into c2, so no partial cleaning
        // is offered. A turn without a cluster passes this check and still has its embedding
        // removed.
        if (turn.clusterID && !hits.clusters.contains(*turn.clusterID)) return std::nullopt;
        // A split turn "t4/2" gives the key "t4"; an id without a slash is kept whole, since find
        // then returns npos. One matching part of a split turn therefore removes the embedding of
        // the whole turn.
        hits.turnKeys.insert(turn.id.substr(0, turn.id.find('/')));
    }
    return hits;
}

}  // namespace

ForgottenMatch forgottenMatch(const std::string& profileID, const SpeakerProfileDatabase& database) {
    std::set<std::string> known;
    for (const auto& person : database.profiles) known.insert(person.id);
    SpeakerProfileDatabase merges;  // only the merge chains
    merges.mergedInto = database.mergedInto;
    // Example with people A and B, merges C to A and D to E, and A forgotten: A matches directly,
    // B is known and does not, C matches because its chain ends at A, and D matches because E is
    // not among the people. An absent id does not match.
    return [profileID, known = std::move(known),
            merges = std::move(merges)](const std::optional<std::string>& candidate) {
        if (!candidate) return false;
        if (*candidate == profileID) return true;
        if (known.contains(*candidate)) return false;
        const std::string destination = mergedOnwards(*candidate, merges);
        return destination == profileID || !known.contains(destination);
    };
}

bool scrub(const std::filesystem::path& folder, ForgetRecord::Kind kind, const std::optional<std::string>& profileID,
           const SpeakerProfileStore& store, const SystemEnv& env) {
    const bool namesMayGo = kind == ForgetRecord::Kind::profile || kind == ForgetRecord::Kind::all;
    std::optional<std::string> manifestProblem;
    try {
        (void)SessionArchiveRules::readManifest(folder, env);
    } catch (...) {
        manifestProblem = ProcessSpawner::logCategory(std::current_exception());
    }
    // Without a readable manifest the folder is not examined run by run: neither lock is taken and
    // the voice folders go whole. The log line is written only if the purge reports that it
    // deleted something.
    if (manifestProblem) {
        if (SessionSpeakerStore::purgeVoiceFolders(folder, kind != ForgetRecord::Kind::sample, env)) {
            log().error("Deleted the voice data of a meeting whose manifest cannot be read: %{public}s",
                        {*manifestProblem});
        }
        return namesMayGo && hasGeneratedExports(folder);
    }
    SessionArchiveLocks::withSpeakerLock(folder, scrubSpeakerLockWait, env, [&] {
        // Under the speaker lock no write into the voice folders is under
        // way: a killed write's temporary file is no one's data, and it goes
        // (it may hold the forgotten person's voice) before the folders are
        // judged, so that it does not cost the other speakers their voices.
        SessionSpeakerStore::FolderListing recognition = SessionSpeakerStore::recognitionFiles(folder, env);
        if (recognition.other && SessionSpeakerStore::purgeRecognitionLeftovers(folder, env)) {
            recognition = SessionSpeakerStore::recognitionFiles(folder, env);
        }
        // Forgetting everyone needs no match rule, so the people store is not locked. The return
        // leaves only the lambda; the exports are still looked at below.
        if (kind == ForgetRecord::Kind::all) {
            SessionSpeakerStore::deleteVoiceData(folder, env);
            SessionSpeakerStore::deleteRecognition(folder, env);
            return;
        }
        if (!profileID) return;
        store.withLockedDatabase([&](const SpeakerProfileDatabase& database) {
            // Built from the database while it is locked, so that the people and merges it judges
            // by cannot change between the voice data and the recognition results.
            const ForgottenMatch matches = forgottenMatch(*profileID, database);
            SessionSpeakerStore::FolderListing voice = SessionSpeakerStore::voiceDataFiles(folder, env);
            if (voice.other && SessionSpeakerStore::purgeVoiceDataLeftovers(folder, env)) {
                voice = SessionSpeakerStore::voiceDataFiles(folder, env);
            }
            const bool person = kind == ForgetRecord::Kind::profile;
            // Entries that are still unexpected after the leftovers were purged cannot be tied to
            // a run, so cleaning the listed runs would not cover them.
            if (voice.other) {
                scrubDropVoiceData(folder, env, "Deleted a meeting's voice data that holds unexpected files");
            } else {
                const std::optional<std::string> forgotten = person ? profileID : std::nullopt;
                for (const auto& runID : voice.runIDs) {
                    // False means the voice data of the whole meeting has been deleted, so the
                    // remaining runs have nothing left to clean.
                    if (!removeVoiceEntries(matches, runID, folder, forgotten, database, env)) break;
                }
            }
            // Must stay after the voice data loop: removeVoiceEntries reads these results to learn
            // which speakers were recognised as the person. Cleaned first, they would no longer
            // lead to those speakers, whose centroids would be kept.
            if (person) removeMatches(matches, recognition, folder, env);
        });
    });
    return namesMayGo && hasGeneratedExports(folder);
}

bool removeVoiceEntries(const ForgottenMatch& matches, const std::string& runID, const std::filesystem::path& session,
                        const std::optional<std::string>& forgotten, const SpeakerProfileDatabase& names,
                        const SystemEnv& env) {
    std::optional<SessionVoiceData> data;
    std::optional<std::string> problem;
    try {
        data = SessionSpeakerStore::readVoiceData(runID, session, env);
    } catch (...) {
        problem = ProcessSpawner::logCategory(std::current_exception());
    }
    if (problem) {
        return scrubDropVoiceData(session, env, "Deleted a meeting's voice data that cannot be read: %{public}s",
                                  {*problem});
    }
    // A run without voice data has nothing to clean and counts as success, so its labels are not
    // read at all.
    if (!data) return true;

    const std::optional<ScrubRunLabels> labels = scrubReadLabels(runID, session, forgotten, env);
    if (!labels) return false;

    // The forgotten person keeps a name, so that the projection still
    // attributes their speakers.
    std::map<std::string, std::string> personNames = profileNames(names);
    // try_emplace leaves an existing name alone and adds the placeholder only if the person is
    // already gone from the database. It serves this projection and is not written anywhere here.
    if (forgotten) personNames.try_emplace(*forgotten, "(forgotten)");
    const SpeakerProjection projection =
        SpeakerProjection::make(labels->run, labels->transcript, labels->journal.edits, labels->recognition,
                                personNames, std::nullopt, false);
    const std::optional<ScrubHits> hits = scrubHits(projection, matches);
    if (!hits) {
        return scrubDropVoiceData(session, env,
                                  "Deleted a meeting's voice data whose centroids still hold a forgotten "
                                  "person's speech");
    }

    SessionVoiceData kept = *data;
    std::erase_if(kept.centroids, [&](const auto& centroid) { return hits->clusters.contains(centroid.first); });
    std::erase_if(kept.turnEmbeddings,
                  [&](const TurnEmbedding& embedding) { return hits->turnKeys.contains(embedding.turnID); });
    // Entries are only ever erased from the copy, so equal sizes mean nothing matched and the file
    // is left untouched.
    if (kept.centroids.size() == data->centroids.size() &&
        kept.turnEmbeddings.size() == data->turnEmbeddings.size()) {
        return true;
    }
    SessionSpeakerStore::writeVoiceData(kept, session, {.env = env});
    return true;
}

void removeMatches(const ForgottenMatch& matches, const SessionSpeakerStore::FolderListing& files,
                   const std::filesystem::path& session, const SystemEnv& env) {
    // The listing was made by scrub under the same lock, after it tried to purge leftovers; what
    // is still unexpected may name the person, so the results go whole.
    if (files.other) {
        log().error("Deleted a meeting's recognition results that hold unexpected files");
        SessionSpeakerStore::deleteRecognition(session, env);
        return;
    }
    for (const auto& runID : files.runIDs) {
        std::optional<RecognitionResult> result;
        std::optional<std::string> problem;
        try {
            result = SessionSpeakerStore::readRecognition(runID, session, env);
        } catch (...) {
            problem = ProcessSpawner::logCategory(std::current_exception());
        }
        if (problem) {
            log().error("Deleted a meeting's recognition results that cannot be read: %{public}s", {*problem});
            SessionSpeakerStore::deleteRecognition(session, env);
            // The deletion covered the other runs too, so the loop must not go on reading them.
            return;
        }
        if (!result) continue;
        if (result->removeProfiles([&](const std::string& profileID) { return matches(profileID); })) {
            SessionSpeakerStore::writeRecognition(*result, session, env);
        }
    }
}

std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root) {
    struct stat status {};
    // stat follows links, so the root itself may be a link to a folder; the meeting folders below
    // it are checked with lstat and may not.
    if (::stat(root.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT) return {};
        throw AurenError::io("Cannot open the meetings folder: " + systemReason(error) + ".");
    }
    std::vector<std::string> names;
    {
        const ScrubFolderStream folder{::opendir(root.c_str())};
        int error = folder.stream == nullptr ? errno : 0;
        while (error == 0) {
            // readdir returns null both at the end and on failure, and only errno tells them
            // apart. It has to be cleared before each call, or a value left by earlier work would
            // look like a listing error.
            errno = 0;
            const dirent* entry = ::readdir(folder.stream);
            if (entry == nullptr) {
                error = errno;
                break;
            }
            const std::string_view name(entry->d_name);
            if (SessionPaths::isListedSessionFolderName(name)) names.emplace_back(name);
        }
        if (error != 0) throw AurenError::io("Cannot list the meetings folder: " + systemReason(error) + ".");
    }
    std::sort(names.begin(), names.end());
    std::vector<std::filesystem::path> folders;
    for (const auto& name : names) {
        // A listed name may be a file or a link, or may have vanished since the listing;
        // sessionFolder returns nothing for these and they are skipped.
        if (auto folder = sessionFolder(root / name)) folders.push_back(std::move(*folder));
    }
    return folders;
}

std::optional<std::filesystem::path> sessionFolder(const std::filesystem::path& url) {
    struct stat status {};
    if (::lstat(url.c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return std::nullopt;
        throw AurenError::io("Cannot inspect a meeting folder: " + systemReason(error) + ".");
    }
    if (S_ISDIR(status.st_mode)) return url;
    return std::nullopt;
}

bool hasGeneratedExports(const std::filesystem::path& folder) {
    struct stat status {};
    if (::lstat(SessionPaths::generatedExports(folder).c_str(), &status) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return false;
        throw AurenError::io("Cannot inspect a meeting's exports: " + systemReason(error) + ".");
    }
    // Because lstat does not follow links, a link at this name is refused even when it points to a
    // regular file.
    if (S_ISREG(status.st_mode)) return true;
    throw AurenError::invalidInput("A meeting's exports/.generated.json is not a regular file.");
}

void rewriteExports(const std::filesystem::path& folder, const SpeakerProfileStore& store, const SystemEnv& env) {
    const SpeakerProfileDatabase database = store.load();
    // Whether recognised voices may name speakers is asked as everywhere else:
    // while another forget is still short of its meetings cleaned, a match in
    // some meeting may be of a voice that is gone from the people store.
    (void)SessionExports::regenerate(folder, profileNames(database), recognitionAllowed(database, store),
                                     {.env = env});
}

}  // namespace auren::VoiceProfileService
