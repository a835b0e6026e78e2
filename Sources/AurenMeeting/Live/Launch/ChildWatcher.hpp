#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Live/Launch/ProcessExitSource.hpp"

namespace auren {

// Watches one child and reports its exit status once, on the main executor.
// The exit comes from the child's pidfd, polled off the main thread and
// posted to the main executor; an immediate reap posted at creation catches
// a child that ended before the watch was armed. An exit event that does not
// reap yet is retried every `retryInterval` until it does.
//
// The watcher lives only as long as its owner holds it (the launchers keep
// it in a map until its completion has run); dropped before the child ends,
// it reports nothing and leaves the child unreaped. Everything but the
// exit source runs on the main executor.
class ChildWatcher : public std::enable_shared_from_this<ChildWatcher> {
public:
    // The non-blocking reap: the exit status, or nothing while the child runs.
    using Reaper = std::function<std::optional<std::int32_t>(std::int32_t pid)>;
    using Completion = std::function<void(std::int32_t status)>;

    // Every caller in the system passes this interval.
    static constexpr std::chrono::milliseconds defaultRetryInterval{20};

    // The child to watch, who hears its exit status on which executor, and
    // the services of the watch.
    struct Watch {
        std::int32_t pid = 0;
        // None: ProcessSpawner::reapIfExited.
        Reaper reaper{};
        std::chrono::milliseconds retryInterval = defaultRetryInterval;
        Completion completion{};
        std::shared_ptr<Executor> main;
        // The clock of the retries (a worker pool's).
        std::shared_ptr<TaskTimer> timer;
    };

    // Starts watching the child at once. Call on the main executor.
    static std::shared_ptr<ChildWatcher> make(Watch watch);

    ChildWatcher(const ChildWatcher&) = delete;
    ChildWatcher& operator=(const ChildWatcher&) = delete;

    std::int32_t pid() const noexcept { return pid_; }

private:
    struct Private {};

public:
    ChildWatcher(Private, Watch watch);

private:
    // One reap attempt; true when the child is done with (reaped now or
    // reported before).
    bool reap();
    // The reap of an exit event: retried after `retryInterval_` until done.
    void retryingReap();
    // Posts `retryingReap` to `main`, holding the watcher weakly; nothing
    // once the executor is gone. Safe on any thread: it never owns the watcher.
    static void postRetryingReap(const std::weak_ptr<Executor>& main, const std::weak_ptr<ChildWatcher>& weak);

    const std::int32_t pid_;
    const Reaper reaper_;
    const std::chrono::milliseconds retryInterval_;
    Completion completion_;  // taken out when called
    const std::shared_ptr<Executor> main_;
    const std::shared_ptr<TaskTimer> timer_;
    std::unique_ptr<ProcessExitSource> source_;  // cleared once reaped
};

}  // namespace auren
