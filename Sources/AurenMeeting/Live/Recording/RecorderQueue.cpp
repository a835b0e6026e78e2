#include "AurenMeeting/Live/Recording/RecorderQueue.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <deque>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/KeyedCalls.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

// Shared with the cancellations handed out, which may outlive the queue.
struct RecorderQueue::State {
    Mutex mutex;
    ConditionVariable wake;
    std::deque<std::function<void()>> jobs AUREN_GUARDED_BY(mutex);
    KeyedCalls calls AUREN_GUARDED_BY(mutex);
    bool stopping AUREN_GUARDED_BY(mutex) = false;
    // Destroyed on its own thread: the thread drops the calls left once it
    // has run the jobs posted, as the destructor could not wait for that.
    bool abandoned AUREN_GUARDED_BY(mutex) = false;
};

RecorderQueue::RecorderQueue(std::string threadName, const RecordingServices& services)
    : workers_(&services.workers.get()), state_(std::make_shared<State>()) {
    MutexLock lock(state_->mutex);
    // The thread keeps the state alive on its own: the queue may be destroyed
    // by one of its jobs, before the thread is done.
    thread_ = services.env.get().startThread([state = state_] { run(*state); });
    threadID_ = thread_.get_id();
    threadName.resize(std::min<std::size_t>(threadName.size(), 15));
    pthread_setname_np(thread_.native_handle(), threadName.c_str());
}

RecorderQueue::~RecorderQueue() {
    if (isCurrent()) {
        {
            MutexLock lock(state_->mutex);
            state_->stopping = true;
            state_->abandoned = true;
        }
        // The thread ends once this job or call returns and the jobs behind
        // it have run; the pool joins it then.
        workers_->adopt(std::move(thread_));
        return;
    }
    {
        MutexLock lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notifyOne();
    if (thread_.joinable()) thread_.join();
    KeyedCalls::Calls dropped;
    {
        MutexLock lock(state_->mutex);
        dropped = state_->calls.takeAll();
    }
}

void RecorderQueue::post(std::function<void()> job) {
    {
        MutexLock lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
    }
    state_->wake.notifyOne();
}

BootClock::time_point RecorderQueue::now() const { return BootClock::now(); }

std::function<void()> RecorderQueue::schedule(BootClock::time_point deadline, std::function<void()> fire) {
    KeyedCalls::Added added;
    {
        MutexLock lock(state_->mutex);
        if (state_->stopping) return [] {};  // `fire` is dropped on return
        added = state_->calls.add(deadline, std::move(fire));
    }
    if (added.first) state_->wake.notifyOne();
    return KeyedCalls::cancellation(std::weak_ptr<State>(state_), added.key);
}

void RecorderQueue::run(State& state) {
    MutexLock lock(state.mutex);  // the constructor has recorded the thread's id once this is taken
    for (;;) {
        std::function<void()> work = state.calls.takeDue(BootClock::now());
        const bool call = static_cast<bool>(work);
        if (!call) {
            if (state.jobs.empty()) {
                if (state.stopping) {
                    if (!state.abandoned) return;  // the destructor drops the calls left
                    const KeyedCalls::Calls dropped = state.calls.takeAll();
                    lock.unlock();
                    return;
                }
                if (const auto first = state.calls.firstDeadline()) {
                    const auto left = *first - BootClock::now();
                    state.wake.waitFor(lock, std::min<BootClock::duration>(left, std::chrono::seconds(1)));
                } else {
                    state.wake.wait(lock);
                }
                continue;
            }
            work = std::move(state.jobs.front());
            state.jobs.pop_front();
        }
        lock.unlock();
        if (!call) {
            if (work) work();
        } else {
            try {
                work();
            } catch (...) {
                // A timer call has nobody to report to.
            }
        }
        work = nullptr;
        lock.lock();
    }
}

}  // namespace auren
