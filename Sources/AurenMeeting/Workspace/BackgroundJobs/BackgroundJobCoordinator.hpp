#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobEnd.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobHolds.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobKind.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobOrder.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobPick.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobHandle.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobRunner.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"

namespace auren {

// Runs the app's background jobs one at a time. Each scheduling pass lets
// every kind look for work and, when no job is in hand, chooses at most one
// of the kinds' picks (BackgroundJobOrder) and starts it: its meeting is
// marked in use, the kind's preparation runs on a worker thread, then the
// kind's tool command starts through the runner. When the command exits the
// kind says what its end means; the coordinator records it as a delay of the
// meeting, a hold of the whole kind or nothing, releases the meeting and
// passes again. A meeting that starts stops the running job.
//
// Every member is called on the main executor, and every function of the
// environment is called there. The coordinator is held by a shared_ptr; the
// preparation's answer and the runner's completion reach it through a
// weak_ptr, so that once it is gone they do nothing (a running command is
// not stopped by that).
class BackgroundJobCoordinator final : public std::enable_shared_from_this<BackgroundJobCoordinator> {
public:
    using Kind = std::shared_ptr<BackgroundJobKind>;

    // What the coordinator asks the app and tells it.
    struct Environment {
        // A meeting is being recorded or its recorder is still at work: no
        // job starts, and a running one is stopped.
        std::function<bool()> meetingBusy = [] { return false; };
        // The meetings the app has in use elsewhere (open in review, marked by
        // other operations).
        std::function<std::set<std::string>()> sessionsInUse = [] { return std::set<std::string>{}; };
        // Marks a meeting in use by an operation (the kind's running text);
        // false, marking nothing, when it already is.
        std::function<bool(const std::string& sessionID, const std::string& operation)> beginUsing =
            [](const std::string&, const std::string&) { return true; };
        // The machine-wide job lock; when empty, the lock file's state as
        // probed through the lock step of `env`.
        std::function<DeepTranscriptionLock::State()> lockState{};
        // Undoes `beginUsing` for a job that got past it, and lifts the
        // review hold when there is one.
        std::function<void(const Kind& kind, const std::string& sessionID,
                           const std::optional<ReviewMaintenance::Hold>& hold)>
            released = [](const Kind&, const std::string&, const std::optional<ReviewMaintenance::Hold>&) {};
        // Something the app shows may have changed.
        std::function<void()> changed = [] {};
        // The time now; none: the wall clock of `env`.
        std::function<Date()> now{};
        // The clocks of the coordinator.
        std::reference_wrapper<const SystemEnv> env;
    };

    // How long a kind asks for no work after a `retryAll` end, in seconds.
    static constexpr double retryDelay = 60;

    // Starts nothing. `main` is the executor every member is called on, where
    // a preparation's answer comes back.
    static std::shared_ptr<BackgroundJobCoordinator> make(std::shared_ptr<Executor> main,
                                                          std::shared_ptr<BackgroundJobRunner> runner,
                                                          std::vector<Kind> kinds, Environment environment);

    BackgroundJobCoordinator(const BackgroundJobCoordinator&) = delete;
    BackgroundJobCoordinator& operator=(const BackgroundJobCoordinator&) = delete;

    // In the order given at creation: ties between picks go to the earlier.
    const std::vector<Kind>& kinds() const noexcept { return kinds_; }
    // The machine-wide job lock as last read by a pass; free at first.
    const DeepTranscriptionLock::State& lock() const noexcept { return lock_; }

    // A job is in hand: preparing, starting, running or ending.
    bool isRunning() const noexcept { return running_.has_value(); }
    // The meeting of the job in hand when it is of this very kind.
    std::optional<std::string> runningSession(const BackgroundJobKind& kind) const;
    // The meeting of this kind's pick that only catch-up work kept from
    // starting (searched for, picked, or still in hand) at the last pass that
    // weighed every kind's pick; none when nothing or something else held it.
    std::optional<std::string> heldBehindCatchUp(const BackgroundJobKind& kind) const;
    // The hold of the job in hand on the review of `sessionID`, when that job
    // works on this meeting.
    std::optional<ReviewMaintenance::Hold> reviewHold(const std::string& sessionID) const;

    // One scheduling pass; with `catchUpOnly` the kinds do not look for work
    // and only catch-up picks may start.
    void schedule(bool catchUpOnly = false);
    // Stops the job in hand "for a meeting" when a meeting is busy.
    void meetingStateChanged();
    // Stops the running command of `kind` and marks the job preempted, so
    // that its kind hears of it; `reason` is for the log ("for a meeting").
    void preempt(const BackgroundJobKind& kind, const std::string& reason);
    // Asks the running command of this kind and meeting to terminate; its end
    // arrives as usual.
    void stop(const BackgroundJobKind& kind, const std::string& sessionID);
    // As `stop`, and the job is no longer marked preempted; the meeting's
    // delay entry of the kind goes, whether or not such a job was in hand.
    void cancel(const BackgroundJobKind& kind, const std::string& sessionID);
    // Drops a meeting's delay entry (attempts and time) of a kind.
    void clearDelay(const BackgroundJobKind& kind, const std::string& sessionID);
    // Ends a kind's hold after a `retryAll` end.
    void clearRetry(const BackgroundJobKind& kind);
    // The earliest time at which a delayed meeting or a held-back kind may be
    // asked for again; none while nothing waits for a time. Nothing passes
    // by itself then: the owner asks for a pass once it has come.
    std::optional<Date> nextRetry() const;

private:
    // The environment with its own wall clock where it names no `now`.
    static Environment withClock(Environment environment);
    struct Running {
        Kind kind;
        std::string sessionID;
        std::optional<ReviewMaintenance::Hold> hold;
        std::shared_ptr<BackgroundJobHandle> handle;  // none while preparing or before the command started
        bool preempted = false;
        BackgroundJobPriority priority = BackgroundJobPriority::automatic;
    };
    // A kind's pick that only catch-up work held back.
    struct HeldPick {
        const BackgroundJobKind* kind = nullptr;
        std::string sessionID;
    };
    struct Delay {
        std::int64_t attempts = 0;  // failed attempts in a row
        std::optional<Date> until;  // not retried before; cleared once passed
    };
    struct Retries {
        std::optional<Date> retryAfter;
        std::map<std::string, Delay> delays;
    };

    BackgroundJobCoordinator(std::shared_ptr<Executor> main, std::shared_ptr<BackgroundJobRunner> runner,
                             std::vector<Kind> kinds, Environment environment);

    BackgroundJobHolds holds(const BackgroundJobKind& kind, bool busy, const std::set<std::string>& inUse,
                             Date now) const;
    std::vector<std::pair<Kind, BackgroundJobPick>> picks(bool busy, const std::set<std::string>& inUse,
                                                          bool askedFor, Date now);
    // One scheduling pass, without the passes its ends ask for.
    void pass(bool catchUpOnly);
    void expireRetries(Date now);
    // Notes which pick, if any, only catch-up work holds back in a pass that
    // weighed every kind's pick.
    void noteHeldBehindCatchUp(const std::vector<std::pair<Kind, BackgroundJobPick>>& found,
                               const std::vector<BackgroundJobPriority>& priorities,
                               const BackgroundJobOrder::Situation& situation);
    void start(Kind kind, BackgroundJobPick pick);
    void launch(Kind kind, BackgroundJobPick pick);
    void prepared(Kind kind, BackgroundJobPick pick, bool answer);
    void exited(Kind kind, std::string sessionID, CommandResult<std::any> result);
    void finish(Kind kind, std::string sessionID, BackgroundJobEnd end);
    void delay(BackgroundJobKind& kind, const std::string& sessionID);

    // The job in hand is this one.
    bool holding(const BackgroundJobKind& kind, const std::string& sessionID) const;

    // Runs the preparation on a worker thread and hands its answer back on
    // the main executor, when the coordinator is still there.
    static Task<void> prepare(std::weak_ptr<BackgroundJobCoordinator> coordinator, Kind kind,
                              BackgroundJobPick pick, BackgroundJobKind::Preparation preparation);

    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<BackgroundJobRunner> runner_;
    const std::vector<Kind> kinds_;
    const Environment environment_;

    std::optional<Running> running_;
    std::optional<HeldPick> heldBehindCatchUp_;
    std::map<const BackgroundJobKind*, Retries> retries_;
    DeepTranscriptionLock::State lock_ = DeepTranscriptionLock::State::free();

    // Passes under way on the stack; an end recorded within one asks for one
    // more pass (`passAgain_`) and leaves its kind's settling for after it.
    int passDepth_ = 0;
    bool passAgain_ = false;
    std::vector<std::pair<Kind, std::string>> settling_;
};

}  // namespace auren
