#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Model/SessionModel/MeetingSummaryKey.hpp"
#include "AurenMeeting/Finishing/Summary/SessionState.hpp"

namespace auren {

// Which meetings get a title and summary, and when: what is known of each
// session folder (Candidate), what holds work back (Situation), the next
// job (Decision), and the user's stored requests to summarise a meeting
// again. It decides only: apart from the process-wide key cache behind
// `scan` it keeps no state and writes nothing.
namespace MeetingSummarySchedule {

// True for complete, audio only, transcription incomplete and recovered
// meetings; false while recording or processing and for interrupted,
// incomplete, failed and damaged ones.
constexpr bool isFinished(SessionState state) { return sessionStateIsFinished(state); }

// The user defaults key of the stored request queue: a data value holding
// the compact JSON array of the requests, oldest first.
inline constexpr const char* requestQueueDefaultsKey = "meetingSummaryRequestQueue";

// One request of the user to summarise a meeting (again). `id` is an
// upper-case UUID; the summary written for it records it as answersRequest.
struct Request {
    std::string sessionID;
    std::string id;

    bool operator==(const Request&) const = default;
};

// The stored queue as read, and the data to store back when old entries
// were given ids (nothing when nothing was migrated).
struct DecodedRequests {
    std::vector<Request> requests;
    std::optional<std::string> migrated;

    bool operator==(const DecodedRequests&) const = default;
};

// What is known of one session folder.
struct Candidate {
    std::string sessionID;
    std::string path;
    Date createdAt{};
    std::optional<std::string> transcriptID;
    std::optional<std::string> summaryTranscriptID;
    // No recorder writes the folder and nobody holds its processing lease.
    bool idle = false;
    bool finished = false;
    // The stored summary is not yet in the export files.
    bool exportsPending = false;
    std::optional<std::string> summaryAnswersRequest;
    // The stored summary was made from the meeting's current inputs.
    bool summaryCurrent = false;
    // Names the meeting's current summary inputs; compared with `attempted`.
    std::optional<std::string> key;
    // The summary, or a file its inputs are read from, was written by a
    // newer version: automatic work leaves the meeting alone.
    bool summaryFromNewerVersion = false;

    // What a candidate is made from: its fields, with `summaryCurrent` and
    // `key` left out when they follow from the transcripts.
    struct Facts {
        std::string sessionID;
        std::string path;
        Date createdAt{};
        std::optional<std::string> transcriptID{};
        std::optional<std::string> summaryTranscriptID{};
        bool idle = false;
        bool finished = false;
        bool exportsPending = false;
        std::optional<std::string> summaryAnswersRequest{};
        std::optional<bool> summaryCurrent{};
        std::optional<std::string> key{};
        bool summaryFromNewerVersion = false;
    };

    // An absent `summaryCurrent` is true exactly when both transcript ids
    // are present and equal; an absent `key` is `transcriptID`.
    static Candidate from(Facts facts);

    // Only the export files are behind: the summary is current.
    bool onlyExportsPending() const { return summaryCurrent && exportsPending; }
    // Whether there is work for the meeting at all.
    bool needsSummary() const;

    bool operator==(const Candidate&) const = default;
};

// Everything outside the candidates that a decision depends on.
struct Situation {
    bool enabled = false;
    bool modelAvailable = false;
    bool meetingBusy = false;
    bool deepPassRunning = false;
    // The session of a summary job already running.
    std::optional<std::string> running;
    // Sessions held by other work; never picked.
    std::set<std::string> inUse;
    // The candidate key of the last run of a session that failed without a
    // summary.
    std::map<std::string, std::string> attempted;
    // The earliest time a session may be picked again.
    std::map<std::string, Date> delayedUntil;
    // The sessions of the stored requests, oldest first.
    std::vector<std::string> requested;
    bool onBattery = false;
    // Sessions whose final transcript is still queued.
    std::set<std::string> finalTranscriptQueued;
    // A job the user asked for waits to run: no automatic summary meanwhile.
    bool askedForPassWaiting = false;
    Date now{};

    bool operator==(const Situation&) const = default;
};

// Run `session summarize` on the meeting (with --force when `force`).
struct Run {
    std::string sessionID;
    std::string path;
    bool force = false;

    bool operator==(const Run&) const = default;
};
struct Wait {
    bool operator==(const Wait&) const = default;
};
using Decision = std::variant<Run, Wait>;

// On battery, automatic summaries are made only for meetings created at
// most this long ago.
inline constexpr std::chrono::seconds recentOnBattery{172'800};

// Computes a session's summary key, as MeetingSummaryKey::loadChecked; its
// errors mean no key.
using KeyLoader = std::function<MeetingSummaryKey(const std::filesystem::path& session,
                                                  const std::map<std::string, std::string>& profileNames,
                                                  bool applyRecognition, const std::string& selfName)>;

// What `scan` looks at: the sessions folder and the voice inputs of the
// summarize command.
struct ScanRequest {
    std::filesystem::path root;
    std::map<std::string, std::string> profileNames;
    bool recognition = true;
    std::string selfName;
    // The time recorder liveness and summary problems are judged at; the
    // env's wall clock when absent.
    std::optional<Date> now;
    // The file steps of each folder's reads and the wall clock above.
    std::reference_wrapper<const SystemEnv> env;
    // MeetingSummaryKey::loadChecked when empty.
    KeyLoader loadKey;
};

// One candidate per session folder directly under the root whose manifest
// reads, in folder name order. Every other read failure is folded into the
// candidate. Keys are cached process-wide by session ID and reused while the
// stamps of their inputs stay the same; a failed key is not cached. Safe to
// call from several threads at once.
std::vector<Candidate> scan(const ScanRequest& request);

// Which meeting to summarise next: the newest ready request first, then
// automatic work, newest meeting first.
Decision next(const std::vector<Candidate>& candidates, const Situation& situation);

// The session ids whose requests the candidates' stored summaries answer.
std::set<std::string> satisfied(const std::vector<Request>& requests, const std::vector<Candidate>& candidates);

// The stored queue; never fails: data that does not read gives no requests
// and nothing to store back. Entries without an id get a new one, and then
// the whole list is given back to store.
DecodedRequests decodeRequests(const std::optional<std::string>& data);

// The compact JSON of the requests as stored ("id" before "sessionID");
// nothing when encoding fails.
std::optional<std::string> encodeRequests(const std::vector<Request>& requests);

// SHA-256 (lower-case hex) of the names sorted by profile id, "id=name"
// joined with U+001F, followed by "|r" with recognition or "|-" without.
std::string voiceStamp(const std::map<std::string, std::string>& names, bool recognition);

// Whole milliseconds since 1970, rounded down.
std::int64_t milliseconds(Date date);

}  // namespace MeetingSummarySchedule

}  // namespace auren
