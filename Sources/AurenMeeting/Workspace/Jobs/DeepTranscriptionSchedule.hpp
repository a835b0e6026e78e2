#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "AurenMeeting/Finishing/Summary/SessionState.hpp"

// Every decision about final transcripts made in the background: which
// queued meeting runs next or whether the work waits for mains power, which
// older meetings join the queue, whether a meeting is queued when it ends or
// offered a run-now request, what the end of a pass means and what the
// meeting list and alerts say. Pure: callers pass every fact in; only
// `nextPresent` edits the queue it is given and asks the caller's check.
namespace auren::DeepTranscriptionSchedule {

// The computer's power source: UPower's OnBattery, read by the caller
// (`power`), or unknown when there is no answer.
enum class Power { ac, battery, unknown };

// OnBattery true is battery, false mains power, none unknown.
Power power(std::optional<bool> onBattery);

// What holds work back at one moment.
struct Situation {
    bool enabled = false;  // final transcripts after meetings are on
    bool modelInstalled = false;
    Power power = Power::unknown;
    bool meetingBusy = false;            // a meeting is being recorded or finished
    std::optional<std::string> running;  // the session of the background job running now
    std::set<std::string> inUse;         // sessions other work is using
    std::set<std::string> delayed;       // sessions whose next try is not due yet

    bool operator==(const Situation&) const = default;
};

// What to do now: start the pass of a session, wait for mains power, or nothing.
struct Decision {
    enum class Kind { run, waitForPower, idle };
    Kind kind = Kind::idle;
    std::string sessionID;  // for run

    static Decision run(std::string sessionID) { return {Kind::run, std::move(sessionID)}; }
    static Decision waitForPower() { return {Kind::waitForPower, {}}; }
    static Decision idle() { return {}; }

    bool operator==(const Decision&) const = default;
};

// How a pass ended: try again later (global when the machine-wide job lock
// was busy, not when another process held the session), done (the meeting
// leaves the queue), or stopped by the caller and kept for a later pass.
struct PassEnd {
    enum class Kind { retryLater, done, keepPreempted };
    Kind kind = Kind::done;
    bool global = false;  // for retryLater

    static PassEnd retryLater(bool global) { return {Kind::retryLater, global}; }
    static PassEnd done() { return {}; }
    static PassEnd keepPreempted() { return {Kind::keepPreempted, false}; }

    bool operator==(const PassEnd&) const = default;
};

// One meeting considered for the queue.
struct Candidate {
    std::string sessionID;
    std::string path;  // the session folder
    Date createdAt{};
    bool finished = false;      // finished with its audio kept (isFinished)
    bool transcribable = false;  // its languages allow a final transcript
    bool hasDeepTranscript = false;

    bool operator==(const Candidate&) const = default;
};

// The facts of a meeting that just ended.
struct MeetingEnd {
    bool enabled = false;
    bool modelInstalled = false;
    bool transcribable = false;
    bool queued = false;
    bool considered = false;
};

// What the meeting list knows besides the queue.
struct ListFacts {
    std::optional<std::string> running;  // the session whose pass this app runs
    Power power = Power::unknown;
    bool otherPassRunning = false;  // the job lock is held by a final transcript (State::isDeepPass)
};

// The exit status of a pass that was terminated.
inline constexpr std::int32_t terminatedExitCode = 143;

inline constexpr const char* inProgressText = "Final transcript in progress\u2026";
inline constexpr const char* waitingForOtherText = "Waiting for another final transcript to finish";
inline constexpr const char* queuedText = "Final transcript queued";
inline constexpr const char* waitsForPowerText = "Final transcript waits for power";

// Idle while a job runs, a meeting is busy or the model is missing. Else the
// first item not in use, not delayed and not reserved in `pending`: the first
// such run-now item runs whatever the feature and the power say; otherwise
// nothing with the feature off, waiting on battery, the first such item on
// mains or unknown power.
Decision next(const DeepTranscriptionQueue& queue, const Situation& situation);

// `next`, with every picked session whose folder `exists` denies removed
// from the queue (items and reservations) before picking again.
Decision nextPresent(DeepTranscriptionQueue& queue, const Situation& situation,
                     const std::function<bool(const std::string& path)>& exists);

// A run-now item's pass is forced.
bool forces(const DeepTranscriptionQueue::Item& item);

// The candidates to queue, in their order: finished, transcribable, without
// a final transcript, created at or after `enabledSince`, not considered
// and not among the queue's items. None without `enabledSince`.
std::vector<Candidate> reconcile(const std::vector<Candidate>& candidates, std::optional<Date> enabledSince,
                                 const std::set<std::string>& considered, const DeepTranscriptionQueue& queue);

// The model's state became "installed".
bool reconcilesOnModelChange(const std::optional<std::string>& from, std::string_view to);

// On, installed and transcribable, and neither queued nor considered yet.
bool queuesAfterMeeting(const MeetingEnd& meeting);

// Whether a run-now request can still do something for the session: not
// while its pass runs or a reservation waits, not for a run-now item.
bool offersRunNow(std::string_view sessionID, const DeepTranscriptionQueue& queue,
                  const std::optional<std::string>& running);

// Finished with its audio kept: complete, audio only, transcription
// incomplete or recovered, and the audio not deleted.
bool isFinished(SessionState state, bool audioDeleted);

// 0 done; 143 stopped by the caller (`preempted`) kept; 1 with the job
// lock's busy message, or else "processing this session", in `errors`
// retried later (global for the lock); anything else done.
PassEnd passEnded(std::int32_t code, bool preempted, std::string_view errors);

// The list's text for a queued, reserved or running meeting; none for any other.
std::optional<std::string> stateText(std::string_view sessionID, const DeepTranscriptionQueue& queue,
                                     const ListFacts& facts);

// Why a pass failed: the messages of the record's failed stages (and of a
// skipped final transcript), one a line; else the last line of `errors`
// that is not progress (ending in "%" or "…"), without one leading
// "Error: "; else the exit status ("The command ended with code 1.", "The
// command stopped unexpectedly (signal 9)." above 128).
std::string failureText(std::int32_t code, const std::optional<PostProcessingRecord>& record,
                        std::string_view errors);

}  // namespace auren::DeepTranscriptionSchedule
