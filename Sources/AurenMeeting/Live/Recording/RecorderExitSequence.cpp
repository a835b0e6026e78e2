/*
 * Takes a recording through its end in steps that can be called again. exitStatus closes the
 * inputs and hands the record to writeExit, which either marks it as written or sets up a retry;
 * releaseWriterLock then reads those two results to decide who lets go of the lock. The shared
 * flags tell a repeated call what is left to do.
 */
#include "AurenMeeting/Live/Recording/RecorderExitSequence.hpp"

#include <utility>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Live/Control/ControlInbox.hpp"
#include "AurenMeeting/Live/Recording/ControlFolderCleanup.hpp"

namespace auren {

RecorderExitSequence::RecorderExitSequence(Services services)
    : executor_(std::move(services.executor)),
      archive_(std::move(services.archive)),
      status_(std::move(services.status)),
      liveText_(std::move(services.liveText)),
      tuning_(std::move(services.tuning)),
      timer_(std::move(services.timer)),
      exitStatusWait_(std::move(services.exitStatusWait)),
      answerRequests_(std::move(services.answerRequests)),
      workers_(services.workers) {}

void RecorderExitSequence::answerRequestsWhileStopping() {
    if (stoppedInbox_) return;
    stoppedInbox_ = launch(executor_, answerLoop(answerRequests_, timer_, tuning_.stoppedPoll));
}

Task<void> RecorderExitSequence::answerLoop(AnswerRequests answerRequests, std::shared_ptr<TaskTimer> timer,
                                            BootClock::duration interval) {
    for (;;) {
        // Looked at between passes, so a pass that has begun is not cut off by this check.
        if ((co_await currentToken()).stop_requested()) co_return;
        Task<void> pass = answerRequests();
        co_await std::move(pass);
        co_await sleepFor(timer, interval);
    }
}

Task<void> RecorderExitSequence::exitStatus(RecorderExit exit) {
    if (!exited_) {
        // Set before the first suspension, so that a second call does not close everything again.
        exited_ = true;
        auto liveText = liveText_;
        Task<void> closing = offload([liveText](std::stop_token) { liveText->close(); });
        co_await std::move(closing);
        if (stoppedInbox_) {
            const LaunchedTask<void> loop = *std::exchange(stoppedInbox_, std::nullopt);
            loop.cancel();
            try {
                // Waits for the loop to be over, so that its pass and the last pass below do not
                // overlap.
                co_await loop;
            } catch (...) {
                // The loop's last pass ended; nothing to report.
            }
        }
        // Requests are closed before the last pass; in the other order one could arrive after it
        // and stay unanswered.
        ControlInbox::closePublication(archive_->directory(), archive_->env());
        Task<void> lastPass = answerRequests_();
        co_await std::move(lastPass);
        co_await writeExit(std::move(exit));
    } else if (!exitWritten_) {
        co_await writeExit(std::move(exit));
    }
    // Skipped while the record is unwritten, which leaves the control folder as it is for the
    // retry.
    if (exitWritten_) cleanControlFolder(archive_->directory(), archive_->env());
    co_await releaseWriterLock();
}

Task<void> RecorderExitSequence::writeExit(RecorderExit exit) {
    auto status = status_;
    Task<void> writing = offload([status, exit](std::stop_token) { status->finish(exit); });
    try {
        co_await std::move(writing);
        exitWritten_ = true;
        co_return;
    } catch (...) {
        StatusWriter::log().error(
            "Session %{public}s: cannot write the exited status; its locks stay held until it is written: %{public}s",
            {archive_->id(), errorDescription(std::current_exception())});
    }
    // At most one retry exists: if a second exitStatus call fails as well, the running retry gets
    // the newer record.
    if (exitRetry_) {
        exitRetry_->replaceExit(exit);
        co_return;
    }
    exitRetry_ = std::make_shared<ExitRetry>(archive_->directory(), archive_->id(), exit);
    exitRetry_->start(workers_, status_, timer_, tuning_.exitRetry, tuning_.exitRetryLimit);
    if (exitStatusWait_) exitStatusWait_->store(exitRetry_);
}

Task<void> RecorderExitSequence::releaseWriterLock() {
    // The lock stays held while a retry is still to write. Before the exit sequence has begun, it
    // is released directly.
    if (exited_ && !exitWritten_ && exitRetry_) {
        exitRetry_->holdWriterLock(archive_);
        co_return;
    }
    archive_->releaseLock();
    co_return;
}

}  // namespace auren
