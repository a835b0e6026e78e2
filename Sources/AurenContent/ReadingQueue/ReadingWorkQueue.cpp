/*
 * Runs readings one after another: enqueue and finish both lead to startNext, which takes the
 * front of the waiting list, calls the work function and launches runWork. runWork awaits the work
 * and hands the result to finish, which reports the end and starts the next reading. A run cut off
 * by shutDown keeps the running slot until its work returns, so readings queued after reopen wait
 * behind it.
 */
#include "AurenContent/ReadingQueue/ReadingWorkQueue.hpp"

#include <algorithm>
#include <utility>

namespace auren {

namespace {

// The work of a reading whose work function threw instead of giving a task.
Task<void> readingWorkThatFailed(std::exception_ptr error) {
    std::rethrow_exception(error);
    // Not reached, but it makes the function a coroutine, so the error surfaces where the task is
    // awaited and not in startNext.
    co_return;
}

Task<void> readingQueueAlreadyIdle() { co_return; }

Task<void> readingQueueIdleLater(Pending<void> idle) { co_await std::move(idle); }

}  // namespace

ReadingWorkQueue::ReadingWorkQueue(const std::shared_ptr<Executor>& main, Work work)
    : main_(main), work_(std::move(work)) {}

std::shared_ptr<ReadingWorkQueue> ReadingWorkQueue::make(const std::shared_ptr<Executor>& main, Work work) {
    return std::shared_ptr<ReadingWorkQueue>(new ReadingWorkQueue(main, std::move(work)));
}

bool ReadingWorkQueue::waits(const UUID& id) const {
    return std::find(pending_.begin(), pending_.end(), id) != pending_.end();
}

bool ReadingWorkQueue::contains(const UUID& id) const {
    return waits(id) || (running_ == id && abandoned_ != id);
}

void ReadingWorkQueue::enqueue(const UUID& id) {
    // The abandoned run does not count as contained, so its own reading can be queued again while
    // it winds down.
    if (shutting_ || contains(id)) return;
    // Queued again after a stop during its abandoned run's wind-down: the
    // new request replaces the stop, so that the reading ends once.
    stoppedWhileAbandoned_.erase(id);
    pending_.push_back(id);
    startNext();
}

bool ReadingWorkQueue::stop(const UUID& id) {
    if (const auto waiting = std::find(pending_.begin(), pending_.end(), id); waiting != pending_.end()) {
        pending_.erase(waiting);
        if (abandoned_ == id) {
            // The old run of this reading is still winding down, so the end is held back until
            // finish knows whether that run completed it after all.
            stoppedWhileAbandoned_.insert(id);
        } else if (onEnd) {
            onEnd(id, Outcome::stopped());
        }
        resumeIdleWaiters();
        return true;
    }
    if (running_ == id) {
        stopRequested_ = true;
        if (task_) task_->cancel();
        return true;
    }
    return false;
}

void ReadingWorkQueue::shutDown() {
    shutting_ = true;
    pending_.clear();
    abandoned_ = running_;
    stopRequested_ = true;
    if (task_) task_->cancel();
    resumeIdleWaiters();
}

void ReadingWorkQueue::reopen() { shutting_ = false; }

Task<void> ReadingWorkQueue::waitUntilIdle() {
    if (isIdle()) return readingQueueAlreadyIdle();
    auto [resolver, idle] = makePending<void>();
    idleWaiters_.push_back(std::move(resolver));
    return readingQueueIdleLater(std::move(idle));
}

void ReadingWorkQueue::startNext() {
    // The abandoned run holds this slot too, which keeps two works from overlapping after reopen.
    if (running_) return;
    if (shutting_ || pending_.empty()) {
        resumeIdleWaiters();
        return;
    }
    const UUID id = pending_.front();
    pending_.pop_front();
    running_ = id;
    stopRequested_ = false;
    if (onStart) onStart(id);

    Task<void> made;
    try {
        made = work_(id);
    } catch (...) {
        made = readingWorkThatFailed(std::current_exception());
    }
    const auto main = main_.lock();
    if (!main) return;
    task_ = launch(main, runWork(weak_from_this(), id, std::move(made)));
    // Stopped or shut down from inside onStart, before there was a task.
    if (stopRequested_) task_->cancel();
}

Task<void> ReadingWorkQueue::runWork(std::weak_ptr<ReadingWorkQueue> weak, UUID id, Task<void> work) {
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        // Kept for after the handler, so that success and failure both reach the one finish call
        // below.
        failure = std::current_exception();
    }
    if (const auto queue = weak.lock()) queue->finish(id, failure);
}

void ReadingWorkQueue::finish(const UUID& id, std::exception_ptr failure) {
    if (running_ != id) return;
    // Work that returned without an error counts as finished even when a stop was requested; the
    // request only turns an error into a stop.
    const Outcome outcome = !failure        ? Outcome::finished()
                            : stopRequested_ ? Outcome::stopped()
                                             : Outcome::failed(failure);
    // Cleared before any callback: a callback that enqueues can start the next reading at once,
    // and the startNext at the end then finds the slot taken and returns.
    running_.reset();
    task_.reset();
    stopRequested_ = false;

    if (abandoned_ == id) {
        abandoned_.reset();
        if (onAbandonedEnd) onAbandonedEnd(id);
        if (stoppedWhileAbandoned_.erase(id) > 0 && !shutting_ && onEnd)
            onEnd(id, failure ? Outcome::stopped() : Outcome::finished());
        if (!failure) {
            // Queued again during the wind-down: it is done, not made twice.
            if (const auto again = std::find(pending_.begin(), pending_.end(), id); again != pending_.end()) {
                pending_.erase(again);
                if (!shutting_ && onEnd) onEnd(id, Outcome::finished());
            }
        }
        startNext();
        return;
    }
    if (!shutting_ && onEnd) onEnd(id, outcome);
    startNext();
}

void ReadingWorkQueue::resumeIdleWaiters() {
    if (running_) return;
    if (!pending_.empty() && !shutting_) return;
    // The list is emptied first, so a waiter that waits again while being resumed joins a new list
    // and not the one being walked.
    std::vector<Resolver<void>> waiters = std::exchange(idleWaiters_, {});
    for (const Resolver<void>& waiter : waiters) waiter.resolve();
}

}  // namespace auren
