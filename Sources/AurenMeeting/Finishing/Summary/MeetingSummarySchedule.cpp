/*
 * Builds a candidate from the files of each session folder and picks at most one job from those
 * candidates. A scan reads the manifest, transcript ID, stored summary and recorder liveness, and
 * finds a key for the current inputs; a folder drops out only when its manifest does not read. The
 * choice depends on nothing but the candidates and the situation passed in: the user's requests
 * come first and meet fewer conditions than automatic work. The request functions convert the
 * stored queue both ways and tell which sessions are answered. Between calls only the key cache is
 * kept, shared by the whole process.
 */
#include "AurenMeeting/Finishing/Summary/MeetingSummarySchedule.hpp"

#include <fcntl.h>

#include <algorithm>
#include <exception>
#include <ranges>
#include <system_error>
#include <unordered_map>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONReader.hpp"
#include "AurenMeeting/Live/Control/RecorderChannel.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryStore.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummarizeCommand.hpp"
#include "AurenStorage/Files/SessionFolderOpener.hpp"
#include "AurenStorage/Files/SessionFolderReading.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

namespace MeetingSummarySchedule {

// The transcript IDs are moved out of the facts first, so the fallbacks for `summaryCurrent` and
// `key` have to read them from the candidate. Two absent IDs do not count as a match: without a
// transcript nothing is current.
Candidate Candidate::from(Facts facts) {
    Candidate candidate;
    candidate.sessionID = std::move(facts.sessionID);
    candidate.path = std::move(facts.path);
    candidate.createdAt = facts.createdAt;
    candidate.transcriptID = std::move(facts.transcriptID);
    candidate.summaryTranscriptID = std::move(facts.summaryTranscriptID);
    candidate.idle = facts.idle;
    candidate.finished = facts.finished;
    candidate.exportsPending = facts.exportsPending;
    candidate.summaryAnswersRequest = std::move(facts.summaryAnswersRequest);
    candidate.summaryCurrent =
        facts.summaryCurrent.value_or(candidate.transcriptID.has_value() && candidate.summaryTranscriptID.has_value() &&
                                      *candidate.transcriptID == *candidate.summaryTranscriptID);
    candidate.key = facts.key ? std::move(facts.key) : candidate.transcriptID;
    candidate.summaryFromNewerVersion = facts.summaryFromNewerVersion;
    return candidate;
}

// A current summary still means work while its exports are pending. A missing or outdated one
// means work as soon as there is a transcript, unless a newer version wrote the data.
bool Candidate::needsSummary() const {
    if (!transcriptID || summaryFromNewerVersion) return false;
    return summaryCurrent ? exportsPending : true;
}

namespace {

// ---- Requests --------------------------------------------------------------

std::optional<std::vector<Request>> readRequests(const std::string& data, bool& anyWithoutID) {
    // The queue is read whole or not at all: one element without a session ID throws and discards
    // the entries already read.
    try {
        const nlohmann::json document = AurenJSON::parse(data);
        std::vector<Request> requests;
        for (const JSONReader& element : JSONReader(document).elements()) {
            Request request;
            request.sessionID = element.required<std::string>("sessionID");
            std::optional<std::string> id = element.optional<std::string>("id");
            // Tested before the next line moves the ID out, and kept true once one entry lacked an
            // ID, since the caller then has to store the whole list again.
            anyWithoutID = anyWithoutID || !id;
            request.id = id ? std::move(*id) : UUID::random().uuidString();
            requests.push_back(std::move(request));
        }
        return requests;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// ---- Scanning --------------------------------------------------------------

// The session folders of `root` in name order: visible names longer than
// ".auren" that end in ".auren" and are folders themselves, not links. (The
// session catalog lists them the same way.)
std::vector<std::filesystem::path> sessionFolders(const std::filesystem::path& root) {
    static constexpr std::string_view suffix = ".auren";
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(root, error);
    // A root that is missing or cannot be listed gives no folders, the same as an empty one.
    if (error) return {};
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = it->path().filename().string();
        if (name.size() <= suffix.size() || name.starts_with('.') || !name.ends_with(suffix)) continue;
        std::error_code statError;
        // is_directory follows links, so a link to a folder passes it; the separate link test is
        // what keeps such an entry out.
        if (!it->is_directory(statError) || it->is_symlink(statError)) continue;
        names.push_back(name);
    }
    // Directory iteration has no defined order. Sorting gives the candidates the same order on
    // each scan of the same folders.
    std::ranges::sort(names);
    std::vector<std::filesystem::path> folders;
    folders.reserve(names.size());
    for (const auto& name : names) folders.push_back(root / name);
    return folders;
}

// A key together with the inputs text it was found for. There is one entry per session, and it is
// used only when the whole text is equal.
struct CachedKey {
    std::string inputs;
    MeetingSummaryKey key;
};

// The key cache: session ID → the inputs text a key was found for. The lock
// is held for one lookup or one store, never while files are read.
struct KeyCache {
    Mutex mutex;
    std::unordered_map<std::string, CachedKey> entries AUREN_GUARDED_BY(mutex);
};

// A function-local static is constructed once, on first use, even when several threads arrive
// together.
KeyCache& keyCache() {
    static KeyCache cache;
    return cache;
}

// The outcome of looking for a key. No key with `newer` false is an ordinary failure; no key with
// `newer` true means the inputs need a newer version to read.
struct FoundKey {
    std::optional<MeetingSummaryKey> key;
    bool newer = false;
};

// Joins the stamps of everything the key depends on and returns the cached key when that text is
// unchanged; otherwise loads the key and stores it. Two threads may both miss and load the same
// key, in which case the later store replaces the earlier one.
FoundKey findKey(const std::filesystem::path& folder, const std::string& sessionID, const std::string& transcriptID,
                 const ScanRequest& request) {
    // Taken before the key is loaded. If an input changes during the load, the key is stored under
    // the old stamps, so a later scan that sees the new stamps does not reuse it.
    const std::string inputs = transcriptID + "|" + SessionSummarizeCommand::speakerRevision(folder) + "|" +
                               MeetingPeopleCache::echoStamp(folder) + "|" +
                               voiceStamp(request.profileNames, request.recognition) + "|" + request.selfName;
    KeyCache& cache = keyCache();
    {
        MutexLock lock(cache.mutex);
        const auto found = cache.entries.find(sessionID);
        if (found != cache.entries.end() && found->second.inputs == inputs) return {found->second.key, false};
    }
    try {
        MeetingSummaryKey key = request.loadKey
                                    ? request.loadKey(folder, request.profileNames, request.recognition, request.selfName)
                                    : MeetingSummaryKey::loadChecked(folder, request.profileNames, request.recognition,
                                                                     request.selfName, request.env);
        {
            MutexLock lock(cache.mutex);
            // The key is copied here because the return below moves from it.
            cache.entries.insert_or_assign(sessionID, CachedKey{inputs, key});
        }
        return {std::move(key), false};
    } catch (const AurenError& error) {
        // Only the kind `unavailable` is taken as a sign of a newer version; it makes the
        // candidate off limits to automatic work. Other errors leave just the key missing.
        return {std::nullopt, error.kind() == AurenError::Kind::unavailable};
    } catch (const std::exception&) {
        return {};
    }
}

// Reads the exports record only to see how the read fails: the content is dropped, and failures
// other than `unavailable` count as no newer version.
bool exportsRecordFromNewerVersion(const std::filesystem::path& folder, const SystemEnv& env) {
    try {
        (void)SessionExports::readRecordChecked(folder, env);
        return false;
    } catch (const AurenError& error) {
        return error.kind() == AurenError::Kind::unavailable;
    } catch (const std::exception&) {
        return false;
    }
}

// The candidate of the session folder `folder`, open as `opened` (none when
// it could not be opened: its files are then looked for by path, and the
// manifest's read meets the problem).
std::optional<Candidate> readFolder(const std::filesystem::path& folder, const std::optional<UniqueFD>& opened,
                                    const ScanRequest& request, Date now) {
    const SystemEnv& env = request.env;
    // Every file of the meeting is read through the one opening of its folder.
    std::optional<SessionFolderReading> reading;
    // The reading borrows the descriptor, which the caller still owns. It is set up ahead of the
    // first read and lives until this function returns, so it spans them all.
    if (opened) reading.emplace(opened->get(), folder);
    SessionManifest manifest;
    try {
        manifest = SessionArchive::readManifest(folder, env);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::optional<std::string> transcriptID;
    try {
        transcriptID = SessionArchive::currentTranscriptID(folder, env);
    } catch (const std::exception&) {
        // A transcript that cannot be determined counts as none. The folder stays a candidate, but
        // no key is looked for and it is never ready.
        transcriptID.reset();
    }
    const MeetingSummaryStore::ForSchedule stored =
        MeetingSummaryStore::readForSchedule(folder, manifest.id, now, env);
    // The one probe of the writer and processing locks: a meeting is idle
    // when neither is held (or could not be probed).
    const RecorderLiveness liveness = RecorderChannel::liveness(folder, now, env);
    const SessionState state = sessionStateOf(manifest.status, liveness);
    const FoundKey found = transcriptID ? findKey(folder, manifest.id, *transcriptID, request) : FoundKey{};

    Candidate candidate;
    candidate.sessionID = manifest.id;
    candidate.path = folder.string();
    candidate.createdAt = manifest.createdAt;
    candidate.transcriptID = transcriptID;
    if (stored.record) {
        candidate.summaryTranscriptID = stored.record->transcriptID;
        candidate.summaryAnswersRequest = stored.record->answersRequest;
        candidate.exportsPending = stored.record->exportsPending == true;
    }
    candidate.idle = liveness == RecorderLiveness::exited || liveness == RecorderLiveness::dead;
    candidate.finished = isFinished(state);
    // Without a key the summary is not current, even when its transcript ID matches. This is
    // stricter than `Candidate::from`, which falls back to comparing the IDs.
    candidate.summaryCurrent = found.key && found.key->isCurrent(stored.record);
    // Falling back to the transcript ID gives a meeting whose key failed something to compare with
    // `attempted`, so a failed run is not repeated for the same transcript.
    candidate.key = found.key ? std::optional<std::string>(found.key->text()) : transcriptID;
    // The exports record is read only when exports are pending and the flag is not already set,
    // which spares the other folders a file read.
    if (stored.newer || found.newer) {
        candidate.summaryFromNewerVersion = true;
    } else if (candidate.exportsPending) {
        candidate.summaryFromNewerVersion = exportsRecordFromNewerVersion(folder, env);
    }
    return candidate;
}

// ---- Deciding ----------------------------------------------------------------

bool ready(const Candidate& candidate, const Situation& situation) {
    // These conditions bind the user's requests as well as automatic work: an idle, finished
    // meeting with a transcript, not in use and past its delay.
    if (!candidate.idle || !candidate.finished || !candidate.transcriptID) return false;
    if (situation.inUse.contains(candidate.sessionID)) return false;
    const auto delay = situation.delayedUntil.find(candidate.sessionID);
    // The end of the delay is inclusive: a session delayed until 10:00 is ready at exactly 10:00.
    return delay == situation.delayedUntil.end() || delay->second <= situation.now;
}

// The pointer refers into the caller's vector and is valid only while that vector is unchanged;
// null means no folder has this session.
const Candidate* firstOfSession(const std::vector<Candidate>& candidates, const std::string& sessionID) {
    const auto found = std::ranges::find(candidates, sessionID, &Candidate::sessionID);
    return found == candidates.end() ? nullptr : &*found;
}

// Whether a meeting may be picked without being asked for. Finishing pending exports passes with
// summaries disabled or the model unavailable, and returns before the checks on failed attempts
// and battery.
bool automatic(const Candidate& candidate, const Situation& situation) {
    if (!ready(candidate, situation) || candidate.summaryFromNewerVersion) return false;
    if (candidate.summaryCurrent && !candidate.exportsPending) return false;
    const bool exportsOnly = candidate.onlyExportsPending();
    if (!(situation.enabled && situation.modelAvailable) && !exportsOnly) return false;
    if (situation.finalTranscriptQueued.contains(candidate.sessionID)) return false;
    if (exportsOnly) return true;
    const auto attempted = situation.attempted.find(candidate.sessionID);
    const std::optional<std::string> last =
        attempted == situation.attempted.end() ? std::nullopt : std::optional<std::string>(attempted->second);
    // A failed run blocks only the inputs it was made with: once the key changes, the meeting is
    // tried again. Both sides cannot be absent here, because a ready candidate has a transcript
    // and its key falls back to that ID.
    if (last == candidate.key) return false;
    // The limit is 172,800 seconds, or 48 hours, and inclusive: on battery a meeting created 47
    // hours ago is still picked, one created 49 hours ago waits for mains power.
    return !situation.onBattery || situation.now - candidate.createdAt <= recentOnBattery;
}

}  // namespace

// ---- Public operations -------------------------------------------------------

std::vector<Candidate> scan(const ScanRequest& request) {
    // One time is used for all folders, so their liveness is judged at the same moment.
    const Date now = request.now.value_or(request.env.get().wallNow());
    std::vector<Candidate> candidates;
    // The meetings are opened through the root's own descriptor.
    const UniqueFD rootFD(::open(request.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::optional<SessionFolderOpener> opener;
    // The opener uses the root's descriptor, which is declared first and so closed last. If the
    // root cannot be opened, each folder is opened by its path instead.
    if (rootFD) opener.emplace(request.root, rootFD.get(), request.env);
    for (const auto& folder : sessionFolders(request.root)) {
        const std::optional<UniqueFD> opened = opener ? opener->open(folder.filename().string(), folder)
                                                      : SessionFolderOpener::openByPath(folder, request.env);
        if (std::optional<Candidate> candidate = readFolder(folder, opened, request, now)) {
            candidates.push_back(std::move(*candidate));
        }
    }
    return candidates;
}

// Returns at most one job. Requests skip the checks on battery, the enabled setting, earlier
// attempts and a queued final transcript, which apply to automatic work only.
Decision next(const std::vector<Candidate>& candidates, const Situation& situation) {
    if (situation.running || situation.meetingBusy || situation.deepPassRunning) return Wait{};
    for (const std::string& sessionID : std::views::reverse(situation.requested)) {
        const Candidate* candidate = firstOfSession(candidates, sessionID);
        // A request that cannot run now is passed over and does not hold up the older ones.
        if (candidate == nullptr || !ready(*candidate, situation)) continue;
        if (candidate->onlyExportsPending()) return Run{sessionID, candidate->path, false};
        // With no model the loop goes on, since an older request may need only its exports. For
        // requests A, B with B needing a summary and A only exports, A runs, without force.
        if (situation.modelAvailable) return Run{sessionID, candidate->path, true};
    }
    if (situation.askedForPassWaiting) return Wait{};
    const Candidate* best = nullptr;
    for (const Candidate& candidate : candidates) {
        if (!automatic(candidate, situation)) continue;
        // Equal creation times are settled by the smaller session ID, so the choice does not
        // depend on the order of the candidates.
        if (best == nullptr || candidate.createdAt > best->createdAt ||
            (candidate.createdAt == best->createdAt && candidate.sessionID < best->sessionID)) {
            best = &candidate;
        }
    }
    if (best == nullptr) return Wait{};
    return Run{best->sessionID, best->path, false};
}

std::set<std::string> satisfied(const std::vector<Request>& requests, const std::vector<Candidate>& candidates) {
    std::set<std::string> answered;
    for (const Request& request : requests) {
        const Candidate* candidate = firstOfSession(candidates, request.sessionID);
        // The summary must carry this request's own ID, so one made for an earlier request does
        // not count, and its exports must be done too.
        if (candidate != nullptr && candidate->summaryCurrent && !candidate->exportsPending &&
            candidate->summaryAnswersRequest == request.id) {
            answered.insert(request.sessionID);
        }
    }
    return answered;
}

DecodedRequests decodeRequests(const std::optional<std::string>& data) {
    if (!data) return {};
    bool anyWithoutID = false;
    std::optional<std::vector<Request>> requests = readRequests(*data, anyWithoutID);
    if (!requests) return {};
    DecodedRequests decoded;
    decoded.requests = std::move(*requests);
    // New IDs are random, so the caller has to store this list; otherwise the next read makes up
    // different IDs and no stored summary can match them.
    if (anyWithoutID) decoded.migrated = encodeRequests(decoded.requests);
    return decoded;
}

std::optional<std::string> encodeRequests(const std::vector<Request>& requests) {
    return AurenJSON::orNothing([&] {
        nlohmann::json array = nlohmann::json::array();
        for (const Request& request : requests) {
            // The default JSON object sorts its keys, so "id" comes before "sessionID" whatever
            // the order of these assignments.
            nlohmann::json element = nlohmann::json::object();
            element["id"] = request.id;
            element["sessionID"] = request.sessionID;
            array.push_back(std::move(element));
        }
        return AurenJSON::encode(array, false);
    });
}

std::string voiceStamp(const std::map<std::string, std::string>& names, bool recognition) {
    std::string text;
    bool first = true;
    // The map iterates in ID order, so equal names give equal stamps. For a=Ann and b=Bo with
    // recognition, the hashed text is "a=Ann", U+001F, "b=Bo", then "|r".
    for (const auto& [id, name] : names) {
        if (!first) text += '\x1F';
        first = false;
        text += id;
        text += '=';
        text += name;
    }
    text += '|';
    text += recognition ? 'r' : '-';
    return SHA256::hex(text);
}

std::int64_t milliseconds(Date date) {
    // Floor also rounds down before 1970, where a plain cast would round towards zero: half a
    // millisecond before it gives -1, not 0.
    return std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch()).count();
}

}  // namespace MeetingSummarySchedule

}  // namespace auren
