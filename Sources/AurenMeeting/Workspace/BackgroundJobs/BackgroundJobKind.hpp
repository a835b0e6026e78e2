#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobEnd.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobHolds.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobPick.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobCommand.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobHandle.hpp"
#include "AurenMeeting/Live/Launch/BackgroundJobRunner.hpp"
#include "AurenMeeting/Live/Launch/CommandResult.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"

namespace auren {

// One family of background jobs (final transcripts, summaries, echo
// catch-up, audio cleanup), as the coordinator asks it what to run and tells
// it how its jobs went. Kinds are objects held by `std::shared_ptr` and told
// apart by address. The type of what a kind's tool command prints is the
// kind's own: a kind is written as a BackgroundJobKindOf<Outcome>, and the
// coordinator speaks to it only through this interface, which never names
// that type.
//
// Every member is called on the app's main executor, except the function
// `preparation` returns, which runs on a worker thread.
class BackgroundJobKind {
public:
    // Work to do off the main executor before a job's command starts: true
    // when the job is still to run, false when there is nothing to do.
    using Preparation = std::function<bool()>;

    virtual ~BackgroundJobKind() = default;
    BackgroundJobKind(const BackgroundJobKind&) = delete;
    BackgroundJobKind& operator=(const BackgroundJobKind&) = delete;

    // For log messages.
    virtual std::string name() const = 0;
    // The user's description of a running job of this kind, and the
    // operation under which its meeting is marked in use.
    virtual std::string runningText() const = 0;
    // The maintenance command a job of this kind holds on an open review of
    // its meeting; none when its jobs leave open reviews alone.
    virtual std::optional<ReviewMaintenance::Command> reviewHold() const { return std::nullopt; }
    // Before each choice: the kind is still searching for catch-up work.
    virtual bool finding() const { return false; }
    // Before each choice: the kind is still searching for work the user
    // asked for.
    virtual bool askedForFinding() const { return false; }

    // First in every pass, with the session ID of this kind's running job.
    virtual void willLook(const std::optional<std::string>& running) { (void)running; }
    // In every full pass: a search of the kind's own may start, for later
    // passes.
    virtual void lookForWork(const BackgroundJobHolds& holds) { (void)holds; }
    // When nothing runs and the kind's retry is over: the job it wants to run
    // now.
    virtual std::optional<BackgroundJobPick> next(const BackgroundJobHolds& holds) = 0;
    // When nothing runs, before the picks are gathered: the kind has
    // asked-for work waiting.
    virtual bool askedForWaiting(const BackgroundJobHolds& holds) {
        (void)holds;
        return false;
    }
    // When the kind's pick starts: the work to do first, off the main
    // executor; empty when the command starts at once.
    virtual Preparation preparation(const BackgroundJobPick& pick) {
        (void)pick;
        return {};
    }
    // After a preparation answered true: whether the job is still to run.
    virtual bool stillWanted(const BackgroundJobPick& pick) {
        (void)pick;
        return true;
    }
    // After a preparation answered false.
    virtual BackgroundJobEnd nothingToDo(const std::string& sessionID) {
        (void)sessionID;
        return BackgroundJobEnd::finished();
    }
    // When the tool command could not be started.
    virtual BackgroundJobEnd startFailed(const std::string& sessionID) {
        (void)sessionID;
        return BackgroundJobEnd::retryAll();
    }
    // The back-off in seconds before a delayed meeting of this kind is tried
    // again, after `attempts` failed attempts in a row (counted from 1).
    virtual double retryDelay(std::int64_t attempts) = 0;
    // Last, after a job's end was recorded, its hold released and the next
    // pass made.
    virtual void settled(const std::string& sessionID) { (void)sessionID; }

    // Starts the pick's command through `runner`, which decodes its output as
    // this kind's outcome; `completion` gets the result on the main executor
    // and hands it to `endOf`. Throws what the runner throws.
    virtual std::shared_ptr<BackgroundJobHandle> start(BackgroundJobRunner& runner, const BackgroundJobCommand& command,
                                                       BackgroundJobRunner::Completion completion) = 0;
    // What the exit of this kind's command means, from a result its `start`
    // delivered; `preempted` when the coordinator stopped the job itself.
    virtual BackgroundJobEnd endOf(const std::string& sessionID, const CommandResult<std::any>& result,
                                   bool preempted) = 0;

protected:
    BackgroundJobKind() = default;
};

}  // namespace auren
