/*
 * Runs jobs and timed calls one at a time on a single thread. Jobs leave in the order they were
 * posted; a timed call goes ahead of them once its deadline has passed. Callers, cancellations and
 * the thread share one State under its mutex, and the callbacks run with that mutex free, since
 * they may post, schedule or cancel again.
 */
#include "AurenMeeting/Recording/RecorderQueue.hpp"

#include <pthread.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace auren {

// Shared with the cancellations handed out, which may outlive the queue.
struct RecorderQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    // Keyed by deadline and then by a running number: begin() is the next call due, and calls with
    // equal deadlines keep the order they were scheduled in.
    std::map<Key, std::function<void()>> calls;
    std::uint64_t next = 0;
    bool stopping = false;
};

RecorderQueue::RecorderQueue(std::string threadName, WorkerPool* workers)
    : workers_(workers), state_(std::make_shared<State>()) {
    std::lock_guard lock(state_->mutex);
    thread_ = std::thread([this] { run(); });
    threadID_ = thread_.get_id();
    // Linux takes at most 15 characters and a terminating null; a longer name would be refused and
    // not set.
    threadName.resize(std::min<std::size_t>(threadName.size(), 15));
    pthread_setname_np(thread_.native_handle(), threadName.c_str());
}

RecorderQueue::~RecorderQueue() {
    assert(!isCurrent() && "a queue is never destroyed by one of its own jobs");
    {
        std::lock_guard lock(state_->mutex);
        // Jobs already posted still run before the thread leaves; calls not yet due are dropped
        // below, outside the lock.
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (thread_.joinable()) thread_.join();
    std::map<Key, std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped.swap(state_->calls);
    }
}

void RecorderQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notify_one();
}

BootClock::time_point RecorderQueue::now() const { return BootClock::now(); }

std::function<void()> RecorderQueue::schedule(BootClock::time_point deadline, std::function<void()> fire) {
    Key key;
    bool first = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping) return [] {};  // `fire` is dropped on return
        key = {deadline, state_->next++};
        // Only a new earliest call needs a wake-up: with calls due at 5 s and 9 s, one at 7 s
        // changes nothing for the sleeping thread, one at 3 s does.
        first = state_->calls.empty() || key < state_->calls.begin()->first;
        state_->calls.emplace(key, std::move(fire));
    }
    if (first) state_->wake.notify_one();
    return [weak = std::weak_ptr<State>(state_), key] {
        const auto state = weak.lock();
        if (!state) return;
        // Destroyed after the lock: what the call held may cancel other calls.
        std::function<void()> dropped;
        {
            std::lock_guard lock(state->mutex);
            const auto entry = state->calls.find(key);
            // The call has already been taken to run, or was cancelled before; cancelling does not
            // wait for a running call.
            if (entry == state->calls.end()) return;
            dropped = std::move(entry->second);
            state->calls.erase(entry);
        }
    };
}

void RecorderQueue::run() {
    State& state = *state_;
    std::unique_lock lock(state.mutex);  // the constructor has recorded the thread's id once this is taken
    for (;;) {
        std::function<void()> work;
        bool call = false;
        const auto first = state.calls.begin();
        if (first != state.calls.end() && first->first.first <= BootClock::now()) {
            work = std::move(first->second);
            state.calls.erase(first);
            call = true;
        } else if (!state.jobs.empty()) {
            work = std::move(state.jobs.front());
            state.jobs.pop_front();
        } else if (state.stopping) {
            return;
        } else if (first == state.calls.end()) {
            state.wake.wait(lock);
            continue;
        } else {
            const auto left = first->first.first - BootClock::now();
            // Waiting at most one second makes the loop compare the deadline with BootClock again,
            // instead of relying on one long wait.
            state.wake.wait_for(lock, std::min<BootClock::duration>(left, std::chrono::seconds(1)));
            continue;
        }
        lock.unlock();
        if (!call) {
            // A job has to handle its own exceptions: one that leaves it here ends the process.
            if (work) work();
        } else {
            try {
                work();
            } catch (...) {
                // A timer call has nobody to report to.
            }
        }
        // Destroyed before the lock is taken again, because what the callback held may itself
        // cancel a call and need the mutex.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace auren
