#include "AurenCore/Concurrency/TimerThread.hpp"

#include <pthread.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Concurrency/KeyedCalls.hpp"

namespace auren {

// Shared with the cancellation functions handed out, which may outlive the
// timer. The wake descriptor tells the thread that it must stop (or, without
// a timer descriptor, that the first deadline moved); the timer descriptor
// waits on the boot clock and is armed by whoever moves the first deadline.
struct TimerThread::State {
    Mutex mutex;
    KeyedCalls calls AUREN_GUARDED_BY(mutex);
    bool started AUREN_GUARDED_BY(mutex) = false;
    bool stopping AUREN_GUARDED_BY(mutex) = false;
    // Made under the lock before the thread starts, never changed while it
    // runs.
    int timerFD AUREN_GUARDED_BY(mutex) = -1;
    int wakeFD AUREN_GUARDED_BY(mutex) = -1;
    ConditionVariable fallback;  // used only without descriptors

    ~State() {
        if (timerFD >= 0) ::close(timerFD);
        if (wakeFD >= 0) ::close(wakeFD);
    }

    // The descriptors the thread waits on, made before it starts; one that
    // cannot be made leaves the thread on the fallback wait.
    void openDescriptors() AUREN_REQUIRES(mutex) {
        assert(!started && "the descriptors are made before the thread starts");
        if (timerFD < 0) timerFD = ::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        if (wakeFD < 0) wakeFD = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    void wake() AUREN_REQUIRES(mutex) {
        if (wakeFD >= 0) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(wakeFD, &one, sizeof one);
        }
        fallback.notifyAll();
    }
};

namespace {

void drain(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) > 0) {
    }
}

// Arms `fd` for the absolute boot-clock instant `deadline`.
bool arm(int fd, BootClock::time_point deadline) {
    const auto sinceBoot = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceBoot);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>((sinceBoot - seconds).count());
    if (when.it_value.tv_sec <= 0 && when.it_value.tv_nsec <= 0) when.it_value.tv_nsec = 1;  // zero would disarm
    return ::timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
}

}  // namespace

TimerThread::TimerThread(std::string name, StartThread start)
    : name_(std::move(name)), start_(std::move(start)), state_(std::make_shared<State>()) {}

TimerThread::~TimerThread() { stop(); }

BootClock::time_point TimerThread::now() const { return BootClock::now(); }

std::function<void()> TimerThread::schedule(BootClock::time_point deadline, std::function<void()> fire) {
    KeyedCalls::Added added;
    {
        MutexLock lock(state_->mutex);
        if (state_->stopping) return [] {};  // `fire` is dropped on return
        added = state_->calls.add(deadline, std::move(fire));
        if (!state_->started) {
            // A thread that cannot start now is tried again by the next
            // schedule; the calls wait for it, late rather than lost.
            state_->openDescriptors();
            state_->started = startThread();
        } else if (added.first) {
            // The thread waiting on the timer descriptor (or about to, having
            // armed it under this lock) wakes at the earlier deadline armed
            // here: no wake-up only to re-arm it.
            if (state_->timerFD < 0 || state_->wakeFD < 0 || !arm(state_->timerFD, deadline)) {
                state_->wake();
            } else {
                state_->fallback.notifyAll();  // a thread in the fallback wait, if any
            }
        }
    }
    return KeyedCalls::cancellation(std::weak_ptr<State>(state_), added.key);
}

bool TimerThread::startThread() {
    MutexLock joinLock(joinMutex_);
    std::optional<std::thread> thread = startedThread(start_, [this] { run(); });
    if (!thread) return false;
    thread_ = std::move(*thread);
    pthread_setname_np(thread_.native_handle(), name_.substr(0, 15).c_str());
    return true;
}

void TimerThread::run() {
    State& state = *state_;
    MutexLock lock(state.mutex);
    while (!state.stopping) {
        if (std::function<void()> fire = state.calls.takeDue(BootClock::now())) {
            lock.unlock();
            try {
                fire();
            } catch (...) {
                // A timer call has nobody to report to.
            }
            fire = nullptr;
            lock.lock();
            continue;
        }
        const auto first = state.calls.firstDeadline();
        const bool due = first.has_value();
        const auto deadline = first.value_or(BootClock::time_point::max());
        if (state.timerFD < 0 || state.wakeFD < 0 || (due && !arm(state.timerFD, deadline))) {
            // Out of descriptors: the steady clock, in steps of at most a
            // second so that a system sleep delays a call by one step at most.
            const auto left = due ? deadline - BootClock::now() : BootClock::duration(std::chrono::seconds(1));
            state.fallback.waitFor(lock, std::min<BootClock::duration>(left, std::chrono::seconds(1)));
            continue;
        }
        if (!due) {
            const itimerspec disarmed{};
            ::timerfd_settime(state.timerFD, 0, &disarmed, nullptr);
        }
        const int timerFD = state.timerFD;
        const int wakeFD = state.wakeFD;
        lock.unlock();
        pollfd fds[2] = {{timerFD, POLLIN, 0}, {wakeFD, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        drain(timerFD);
        drain(wakeFD);
        lock.lock();
    }
}

void TimerThread::stop() {
    KeyedCalls::Calls dropped;
    {
        MutexLock lock(state_->mutex);
        state_->stopping = true;
        dropped = state_->calls.takeAll();
        state_->wake();
    }
    {
        MutexLock joinLock(joinMutex_);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }
    dropped.clear();
}

std::size_t TimerThread::pendingCount() const {
    MutexLock lock(state_->mutex);
    return state_->calls.size();
}

}  // namespace auren
