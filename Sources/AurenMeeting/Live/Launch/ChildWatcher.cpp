#include "AurenMeeting/Live/Launch/ChildWatcher.hpp"

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

ChildWatcher::ChildWatcher(Private, Watch watch)
    : pid_(watch.pid),
      reaper_(watch.reaper ? std::move(watch.reaper) : Reaper(&ProcessSpawner::reapIfExited)),
      retryInterval_(watch.retryInterval),
      completion_(std::move(watch.completion)),
      main_(std::move(watch.main)),
      timer_(std::move(watch.timer)) {}

std::shared_ptr<ChildWatcher> ChildWatcher::make(Watch watch) {
    const std::int32_t pid = watch.pid;
    auto watcher = std::make_shared<ChildWatcher>(Private{}, std::move(watch));
    const std::weak_ptr<ChildWatcher> weak = watcher;
    const std::weak_ptr<Executor> executor = watcher->main_;
    watcher->source_ = std::make_unique<ProcessExitSource>(pid, [executor, weak] {
        // Runs on the source's thread, which must never own the watcher (its
        // end joins this thread): the watcher is looked at on the main executor.
        postRetryingReap(executor, weak);
    });
    if (!watcher->source_->isArmed()) {
        // No exit event will come: reap on the retry schedule instead.
        Log("meeting").error("Cannot watch process %{public}d for its exit (%{public}s); checking it every %{public}lld ms",
                             {std::to_string(pid), systemReason(watcher->source_->armingError()),
                              std::to_string(watcher->retryInterval_.count())});
        postRetryingReap(executor, weak);
    }
    // The immediate reap: a child that ended before the source was armed.
    watcher->main_->post([weak] {
        if (const auto self = weak.lock()) self->reap();
    });
    return watcher;
}

void ChildWatcher::postRetryingReap(const std::weak_ptr<Executor>& main, const std::weak_ptr<ChildWatcher>& weak) {
    const auto executor = main.lock();
    if (!executor) return;
    executor->post([weak] {
        if (const auto self = weak.lock()) self->retryingReap();
    });
}

bool ChildWatcher::reap() {
    if (!completion_) return true;
    const auto status = reaper_(pid_);
    if (!status) return false;
    if (source_) {
        source_->cancel();
        source_.reset();
    }
    auto completion = std::exchange(completion_, nullptr);
    completion(*status);
    return true;
}

void ChildWatcher::retryingReap() {
    if (reap()) return;
    const std::weak_ptr<ChildWatcher> weak = weak_from_this();
    const std::weak_ptr<Executor> main = main_;
    timer_->schedule(timer_->now() + retryInterval_, [main, weak] { postRetryingReap(main, weak); });
}

}  // namespace auren
