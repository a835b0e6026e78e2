/*
 * Runs a bus connection as an event loop on one pool thread. Callers queue jobs under the mutex
 * and write to an eventfd; run() wakes from poll, runs the jobs, lets sd-bus dispatch its messages
 * and sleeps again. The state is shared between the SystemBusLoop object and the pool's job, so it
 * outlives the object when that is destroyed from one of its own callbacks. Stopping first refuses
 * new jobs, then finishes the queued ones, closes the bus and signals the end.
 */
#include "AurenAudio/Power/SystemBusLoop.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <future>
#include <limits>
#include <stdexcept>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

struct SystemBusLoop::State {
    SystemBus bus;
    int wakeFD = -1;
    Mutex mutex;
    std::deque<Job> jobs AUREN_GUARDED_BY(mutex);
    bool stopping AUREN_GUARDED_BY(mutex) = false;
    // The same news as stopping, readable without the mutex between two sd_bus_process() calls.
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> connected{true};
    // Holds the empty id, which matches no running thread, before the loop starts and after it
    // ends.
    std::atomic<std::thread::id> threadID{};
    bool ended AUREN_GUARDED_BY(mutex) = false;  // the loop's job has returned
    ConditionVariable endedSignal;
    std::function<void(int)> lostHandler AUREN_GUARDED_BY(mutex);

    ~State() {
        if (wakeFD >= 0) ::close(wakeFD);
    }

    void wake() const noexcept {
        const std::uint64_t one = 1;
        // The eventfd counts writes, so a wake that comes before the poll is not lost. A write can
        // fail on a full counter, but then the descriptor is readable anyway.
        [[maybe_unused]] const auto written = ::write(wakeFD, &one, sizeof one);
    }
};

namespace {

// Milliseconds until sd-bus's next deadline (absolute, CLOCK_MONOTONIC), or
// -1 for none.
int pollTimeout(sd_bus* bus) {
    std::uint64_t deadline = 0;
    // sd-bus reports the largest 64-bit value when it has no deadline.
    if (bus == nullptr || sd_bus_get_timeout(bus, &deadline) < 0 ||
        deadline == std::numeric_limits<std::uint64_t>::max()) {
        return -1;
    }
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowMicroseconds =
        static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
    if (deadline <= nowMicroseconds) return 0;
    // Rounded up so that poll does not return just before the deadline: 1500 microseconds become
    // (1500 + 999) / 1000 = 2 ms. Waits over a minute are cut to 60000 ms, after which the loop
    // computes the rest anew.
    const std::uint64_t milliseconds = (deadline - nowMicroseconds + 999) / 1000;
    return milliseconds > 60000 ? 60000 : static_cast<int>(milliseconds);
}

}  // namespace

SystemBusLoop::SystemBusLoop(SystemBus bus, std::string threadName, WorkerPool& workers)
    : state_(std::make_shared<State>()) {
    state_->bus = std::move(bus);
    state_->wakeFD = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (state_->wakeFD < 0) throw std::runtime_error("eventfd failed");
    // The loop serves jobs even without a connection; they receive nullptr, and the lost handler
    // is not called.
    if (!state_->bus) state_->connected = false;
    auto started = std::make_shared<std::promise<void>>();
    auto hasStarted = started->get_future();
    // Linux thread names hold 15 bytes and a terminator; a longer one would be refused outright,
    // so it is cut.
    auto loop = [state = state_, name = threadName.substr(0, 15), started](std::stop_token token) {
        // The thread goes back to the pool afterwards, so its name is kept to be restored.
        char poolName[16] = {};
        ::pthread_getname_np(::pthread_self(), poolName, sizeof poolName);
        ::pthread_setname_np(::pthread_self(), name.c_str());
        state->threadID = std::this_thread::get_id();
        // Released after threadID is set, so isCurrent() is right from the moment the constructor
        // returns.
        started->set_value();
        {
            // The pool's shutdown stops the loop as stop() does.
            std::stop_callback onShutdown(token, [&state] {
                {
                    MutexLock lock(state->mutex);
                    state->stopping = true;
                    state->stopRequested = true;
                }
                state->wake();
            });
            run(state);
        }
        // Cleared before the end is announced, so later pool work on this thread is not mistaken
        // for the loop.
        state->threadID = std::thread::id{};
        ::pthread_setname_np(::pthread_self(), poolName);
        {
            MutexLock lock(state->mutex);
            state->ended = true;
        }
        state->endedSignal.notifyAll();
    };
    // A refused job would never fulfil the promise, and the wait below would not end.
    if (!workers.submit(std::move(loop))) throw std::runtime_error("the worker pool is shutting down");
    hasStarted.wait();
}

SystemBusLoop::~SystemBusLoop() { stop(); }

void SystemBusLoop::onConnectionLost(std::function<void(int)> handler) {
    MutexLock lock(state_->mutex);
    state_->lostHandler = std::move(handler);
}

bool SystemBusLoop::isCurrent() const noexcept { return std::this_thread::get_id() == state_->threadID.load(); }

bool SystemBusLoop::connected() const noexcept { return state_->connected.load(); }

bool SystemBusLoop::async(Job job) {
    {
        MutexLock lock(state_->mutex);
        // Checked under the same mutex as the push, so an accepted job is always seen by one of
        // the swaps in run().
        if (state_->stopping) return false;
        state_->jobs.push_back(std::move(job));
    }
    state_->wake();
    return true;
}

bool SystemBusLoop::sync(const Job& job) {
    // Queueing from the loop's own thread would wait for a job that cannot start until this call
    // returns, so it runs in place.
    if (isCurrent()) {
        {
            MutexLock lock(state_->mutex);
            if (state_->stopping) return false;
        }
        job(state_->connected ? state_->bus.get() : nullptr);
        return true;
    }
    Mutex doneMutex;
    ConditionVariable doneChanged;
    bool done = false;
    const bool queued = async([&](sd_bus* bus) {
        job(bus);
        MutexLock lock(doneMutex);
        done = true;
        // Notified with doneMutex held, so the waiter cannot return from sync() and destroy these
        // locals before the notification is made.
        doneChanged.notifyOne();
    });
    if (!queued) return false;
    MutexLock lock(doneMutex);
    while (!done) doneChanged.wait(lock);
    return true;
}

void SystemBusLoop::stop() {
    {
        MutexLock lock(state_->mutex);
        state_->stopping = true;
        state_->stopRequested = true;
    }
    state_->wake();
    // The loop's own thread cannot wait for itself: the loop closes the
    // connection and its job ends after the current callback, keeping the
    // state alive until then; the pool joins the thread.
    if (isCurrent()) return;
    // Several callers can wait here together; after the end the flag is already set and a later
    // call returns at once.
    MutexLock lock(state_->mutex);
    while (!state_->ended) state_->endedSignal.wait(lock);
}

void SystemBusLoop::run(const std::shared_ptr<State>& state) {
    for (;;) {
        std::deque<Job> jobs;
        bool stopping = false;
        {
            MutexLock lock(state->mutex);
            // Jobs are taken out in one swap and run without the mutex, so a job may itself call
            // async(). Reading stopping under the same lock means that jobs queued before the stop
            // still run before the loop breaks.
            jobs.swap(state->jobs);
            stopping = state->stopping;
        }
        for (auto& job : jobs) job(state->connected ? state->bus.get() : nullptr);
        if (stopping) break;

        if (state->connected) {
            int result = 0;
            do {
                // A positive result means there may be more to do. Messages already read into
                // sd-bus's own buffer do not make the socket readable, so they are drained before
                // polling.
                result = sd_bus_process(state->bus.get(), nullptr);
            } while (result > 0 && !state->stopRequested);
            if (result < 0) {
                // Cleared before the handler runs, and this block is then skipped for good, so the
                // loss is reported once.
                state->connected = false;
                std::function<void(int)> handler;
                {
                    MutexLock lock(state->mutex);
                    // Copied out so that the handler runs without the mutex and may call back into
                    // the loop.
                    handler = state->lostHandler;
                }
                if (handler) handler(result);
            }
        }
        {
            MutexLock lock(state->mutex);
            // A bus callback may have queued a job or stopped the loop; that is served before
            // sleeping.
            if (!state->jobs.empty() || state->stopping) continue;
        }

        // poll ignores an entry whose descriptor is -1, so without a connection just the eventfd
        // wakes the loop.
        pollfd entries[2] = {{state->wakeFD, POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        if (state->connected) {
            sd_bus* bus = state->bus.get();
            const int events = sd_bus_get_events(bus);
            entries[1].fd = sd_bus_get_fd(bus);
            entries[1].events = static_cast<short>(events < 0 ? 0 : events);
            timeout = pollTimeout(bus);
        }
        if (::poll(entries, 2, timeout) < 0 && errno != EINTR) break;
        std::uint64_t count = 0;
        // One read resets the counter to 0 and the next fails on the non-blocking descriptor,
        // ending the loop. Jobs are pushed before their wake, so the swap at the top finds those
        // whose wake is consumed here.
        while (::read(state->wakeFD, &count, sizeof count) > 0) {
        }
    }
    // Whoever waits for a job queued meanwhile is let go.
    std::deque<Job> leftover;
    {
        MutexLock lock(state->mutex);
        // Needed after a failed poll, where nobody asked for a stop: async() must refuse from here
        // on. After a normal stop the queue is already empty.
        state->stopping = true;
        leftover.swap(state->jobs);
    }
    for (auto& job : leftover) job(nullptr);
    state->connected = false;
    state->bus.close();
}

}  // namespace auren
