#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Recorder/RecorderExit.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveTextPublisher.hpp"
#include "AurenMeeting/Live/Recording/ExitRetry.hpp"
#include "AurenMeeting/Live/Recording/ExitStatusWait.hpp"
#include "AurenMeeting/Live/Recording/RecorderTuning.hpp"
#include "AurenMeeting/Live/Recording/StatusWriter.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"

namespace auren {

// How every recording ends: the live text closed, control requests closed
// with `control/.closed` and answered once more, the exit record written to
// status.json, the control folder cleaned and the writer lock released. An
// exit record that cannot be written leaves every lock held and the marker
// in place; a background retry (ExitRetry) keeps writing it and releases
// them once it succeeds, the session folder is gone or its last try failed.
//
// Used on the recorder's executor only; one per recording.
class RecorderExitSequence {
public:
    using AnswerRequests = std::function<Task<void>()>;

    // The recording's parts the sequence closes, and the services it runs on.
    struct Services {
        // The recorder's executor, where the answer loop runs.
        std::shared_ptr<Executor> executor;
        std::shared_ptr<SessionArchive> archive;
        std::shared_ptr<StatusWriter> status;
        std::shared_ptr<LiveTextPublisher> liveText;
        RecorderTuning tuning{};
        std::shared_ptr<TaskTimer> timer;
        std::shared_ptr<ExitStatusWait> exitStatusWait{};
        AnswerRequests answerRequests{};
        // Runs the exit record's retry.
        std::reference_wrapper<WorkerPool> workers;
    };

    explicit RecorderExitSequence(Services services);

    // Starts answering requests about once a second; a second call while
    // the loop runs does nothing.
    void answerRequestsWhileStopping();
    // The exit sequence; later calls do only what is still missing.
    Task<void> exitStatus(RecorderExit exit);
    // Releases the writer lock, or hands it to an unfinished retry.
    Task<void> releaseWriterLock();

    bool exited() const noexcept { return exited_; }
    bool exitWritten() const noexcept { return exitWritten_; }
    const std::shared_ptr<ExitRetry>& exitRetry() const noexcept { return exitRetry_; }
    bool answering() const noexcept { return stoppedInbox_.has_value(); }

private:
    static Task<void> answerLoop(AnswerRequests answerRequests, std::shared_ptr<TaskTimer> timer,
                                 BootClock::duration interval);
    Task<void> writeExit(RecorderExit exit);
    Task<void> cleanUp();

    const std::shared_ptr<Executor> executor_;
    const std::shared_ptr<SessionArchive> archive_;
    const std::shared_ptr<StatusWriter> status_;
    const std::shared_ptr<LiveTextPublisher> liveText_;
    const RecorderTuning tuning_;
    const std::shared_ptr<TaskTimer> timer_;
    const std::shared_ptr<ExitStatusWait> exitStatusWait_;
    const AnswerRequests answerRequests_;
    WorkerPool& workers_;
    bool exited_ = false;
    bool exitWritten_ = false;
    std::shared_ptr<ExitRetry> exitRetry_;
    std::optional<LaunchedTask<void>> stoppedInbox_;
};

}  // namespace auren
