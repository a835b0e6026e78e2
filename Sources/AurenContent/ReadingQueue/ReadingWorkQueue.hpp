#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

// Makes the app's readings one at a time. It knows readings only by their
// identifiers: the owner gives it the work that makes one and is told
// through the callbacks when a reading starts and how it ended. Every call
// and every callback runs on the main executor; there are no locks.
//
// `shutDown` (at quit) drops the waiting readings and cancels the running
// one, which becomes the abandoned run: its end is no longer reported as a
// normal end, and after `reopen` the readings can be queued again while it
// winds down.
class ReadingWorkQueue : public std::enable_shared_from_this<ReadingWorkQueue> {
public:
    // How one reading ended.
    struct Outcome {
        enum class Kind { failed, finished, stopped };

        Kind kind = Kind::finished;
        // The error the work raised; only for `failed`.
        std::exception_ptr error{};

        static Outcome finished() { return {Kind::finished, nullptr}; }
        static Outcome stopped() { return {Kind::stopped, nullptr}; }
        static Outcome failed(std::exception_ptr error) { return {Kind::failed, std::move(error)}; }
    };

    // Makes one reading; runs as a task of the main executor, which is
    // expected to notice the task's cancellation (`co_await currentToken()`)
    // and fail.
    using Work = std::function<Task<void>(UUID id)>;

    // An idle queue. Its tasks run on `main`, held weakly, and hold the
    // queue weakly: a queue that is gone reports nothing for work still
    // running.
    static std::shared_ptr<ReadingWorkQueue> make(const std::shared_ptr<Executor>& main, Work work);

    ReadingWorkQueue(const ReadingWorkQueue&) = delete;
    ReadingWorkQueue& operator=(const ReadingWorkQueue&) = delete;

    // Set by the owner; each is called synchronously from inside the
    // queue's own operations.
    std::function<void(const UUID& id)> onStart;
    std::function<void(const UUID& id, const Outcome& outcome)> onEnd;
    // The work of an abandoned reading has returned.
    std::function<void(const UUID& id)> onAbandonedEnd;

    // The readings that wait, first to start first.
    const std::deque<UUID>& pending() const noexcept { return pending_; }
    // The reading whose work runs (the abandoned run too).
    const std::optional<UUID>& running() const noexcept { return running_; }

    // Nothing runs and nothing waits.
    bool isIdle() const noexcept { return !running_ && pending_.empty(); }
    // `id` waits, or runs and is not the abandoned run.
    bool contains(const UUID& id) const;

    // Queues a reading and, when nothing runs, starts it before returning
    // (its work begins when the main executor is next free). Ignored while
    // shut down and for a reading the queue already has.
    void enqueue(const UUID& id);
    // A waiting reading is removed and ends as stopped at once; the running
    // one is cancelled and ends when its work returns. False for a reading
    // the queue does not know.
    bool stop(const UUID& id);
    // Drops the waiting readings without a callback, cancels the running
    // one and refuses new readings.
    void shutDown();
    // Accepts readings again; starts nothing and leaves an abandoned run
    // winding down.
    void reopen();
    // Ends when the queue is idle (at once when it is). Waiters are resumed
    // together, oldest first; they get CancellationError when the queue is
    // released first.
    Task<void> waitUntilIdle();

private:
    ReadingWorkQueue(const std::shared_ptr<Executor>& main, Work work);

    void startNext();
    void finish(const UUID& id, std::exception_ptr failure);
    void resumeIdleWaiters();
    bool waits(const UUID& id) const;

    static Task<void> runWork(std::weak_ptr<ReadingWorkQueue> weak, UUID id, Task<void> work);

    const std::weak_ptr<Executor> main_;
    const Work work_;
    std::deque<UUID> pending_;
    std::optional<UUID> running_;
    std::optional<LaunchedTask<void>> task_;
    bool stopRequested_ = false;
    bool shutting_ = false;
    std::optional<UUID> abandoned_;
    std::unordered_set<UUID> stoppedWhileAbandoned_;
    std::vector<Resolver<void>> idleWaiters_;
};

}  // namespace auren
