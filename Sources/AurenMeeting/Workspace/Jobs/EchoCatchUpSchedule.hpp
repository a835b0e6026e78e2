#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// Every decision about catching older calls up on their echo in the
// background: which finished calls still need `session echo-analyze`, in
// what order they run, which may run now, what the end of a run means, how
// long to wait before trying again and what the meeting list says. Only
// `needsAnalysis` and `scan` read the disk (through the `env` they are
// given), and only read; the rest is pure.
namespace auren::EchoCatchUpSchedule {

// One meeting that needs the catch-up; the command runs on its `path`.
struct Candidate {
    std::string sessionID;
    std::string path;  // the session folder
    Date createdAt{};

    bool operator==(const Candidate&) const = default;
};

// One listed meeting: whether it is finished and whether it needs the
// catch-up (never for an unfinished one).
struct Found {
    Candidate candidate;
    bool finished = false;
    bool needed = false;

    bool operator==(const Found&) const = default;
};

// What holds candidates back at one moment.
struct Situation {
    std::optional<std::string> running;  // the session of the job running now
    std::set<std::string> inUse;         // sessions other work is using
    std::set<std::string> failed;        // sessions not to be run again now
    std::map<std::string, Date> delayedUntil;  // the earliest next try of a session
    Date now{};

    bool operator==(const Situation&) const = default;
};

// How one run ended: failed or partly done (each with its text), done,
// to be tried again later, or stopped by the caller.
struct RunEnd {
    enum class Kind { failed, partial, done, retryLater, stopped };
    Kind kind = Kind::done;
    std::string text;  // for failed and partial

    static RunEnd failed(std::string text) { return {Kind::failed, std::move(text)}; }
    static RunEnd partial(std::string text) { return {Kind::partial, std::move(text)}; }
    static RunEnd done() { return {}; }
    static RunEnd retryLater() { return {Kind::retryLater, {}}; }
    static RunEnd stopped() { return {Kind::stopped, {}}; }

    bool operator==(const RunEnd&) const = default;
};

inline constexpr const char* queuedText = "Echo removal queued";
inline constexpr const char* runningText = "Removing echo\u2026";

// Whether the call at `session` needs `session echo-analyze`: its echo check
// is needed (EchoAnalysisStage::needed), or, for a call with microphone and
// system audio (deleted or not) whose saved analysis is current, its
// transcript files were not written with that analysis or (with `profiles`)
// voice samples learned from it are out of step with its labels. False when
// the manifest, meeting.json or audio-deleted.json cannot be read, and for
// an analysis of a newer version. Never throws.
bool needsAnalysis(const std::filesystem::path& session, const SpeakerProfileStore* profiles, const SystemEnv& env);

// The catalog's rows (SessionCatalog::list, read afresh) as the candidates
// to run, in run order: the finished meetings that `needsAnalysis` says need
// it, which is asked of no unfinished one.
std::vector<Candidate> scan(const std::vector<SessionSummary>& rows, const SpeakerProfileStore* profiles,
                            const SystemEnv& env);

// The candidates of the entries finished and needed, in run order.
std::vector<Candidate> select(const std::vector<Found>& found);

// Newest first; equal dates by session ID.
std::vector<Candidate> ordered(std::vector<Candidate> candidates);

// In the given order, the candidates not running, not in use, not failed
// and whose delay (if any) is over: a delay ending at `now` is over.
std::vector<Candidate> ready(const std::vector<Candidate>& candidates, const Situation& situation);

// 0 done; 3 partly done with the run's summary; 1 whose standard error says
// the session is being processed, is still recording or the job lock is
// busy tried again later, whoever stopped it; 143 stopped by the caller
// (`preempted`) stopped; anything else failed with
// DeepTranscriptionSchedule::failureText.
RunEnd runEnded(std::int32_t code, bool preempted, const std::optional<std::string>& summary,
                std::string_view errors);

// 60 × 2^(attempts − 1) seconds, at most 1800; attempts below 1 count as 1.
double retryDelay(std::int64_t attempts);

// `queuedText` for every candidate that is neither running nor failed.
std::map<std::string, std::string> stateTexts(const std::vector<Candidate>& candidates,
                                              const std::optional<std::string>& running,
                                              const std::set<std::string>& failed);

// The meeting list's sentence for a failed or partial run; none for the others.
std::optional<std::string> problemText(const RunEnd& end);

}  // namespace auren::EchoCatchUpSchedule
