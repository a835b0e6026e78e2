#include "AurenCore/Concurrency/SignalWatcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// The write end of the armed watcher's pipe; the handler may only make
// async-signal-safe calls, so it reaches the watcher through this alone.
std::atomic<int> armedPipe{-1};

constexpr unsigned char stopByte = 0;

extern "C" void forwardSignal(int signalNumber) {
    const int savedErrno = errno;
    const int fd = armedPipe.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void setDisposition(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL || handler == SIG_IGN ? 0 : SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

// Whether the process was started with hangups ignored, as nohup starts it:
// read once, before any watcher has changed the disposition.
bool hangupsIgnored() {
    static const bool ignored = [] {
        struct sigaction current {};
        return sigaction(SIGHUP, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }();
    return ignored;
}

// The watched signals as a set.
sigset_t watchedSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    if (!hangupsIgnored()) sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void SignalWatcher::setDispositions(void (*handler)(int)) {
    setDisposition(SIGINT, handler);
    setDisposition(SIGTERM, handler);
    if (!hangupsIgnored()) setDisposition(SIGHUP, handler);
}

void SignalWatcher::endBy(int signalNumber) {
    setDispositions(SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signalNumber);
}

SignalWatcher::State::~State() {
    if (readFD >= 0) ::close(readFD);
    if (writeFD >= 0) ::close(writeFD);
}

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal, WorkerPool& workers) {
    state_->onSignal = std::move(onSignal);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        state_->readFD = fds[0];
        state_->writeFD = fds[1];
        armedPipe.store(state_->writeFD);
    }
    setDispositions(forwardSignal);
    // The signals also reach a thread that has them blocked: unblock them in
    // this thread so that a default action set later is not held back.
    const sigset_t set = watchedSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    const bool queued = state_->readFD >= 0 && workers.submit([state = state_](std::stop_token token) {
        // The pool's shutdown ends the watching as stop() does.
        std::stop_callback onShutdown(token, [&state] {
            const unsigned char byte = stopByte;
            [[maybe_unused]] const auto written = ::write(state->writeFD, &byte, 1);
        });
        watch(*state);
        state->watcherID.store(std::thread::id{});
        {
            MutexLock lock(state->mutex);
            state->ended = true;
        }
        state->endedSignal.notifyAll();
    });
    if (queued) {
        // Armed means watching: return only once the watcher runs, so that no
        // signal can reach a thread that is still being set up.
        MutexLock lock(state_->mutex);
        while (!state_->ended && state_->watcherID.load() == std::thread::id{}) state_->endedSignal.wait(lock);
    } else {
        MutexLock lock(state_->mutex);
        state_->ended = true;  // nothing watches: a stop has nothing to wait for
    }
}

SignalWatcher::~SignalWatcher() { stop(); }

void SignalWatcher::watch(State& state) {
    {
        MutexLock lock(state.mutex);
        state.watcherID.store(std::this_thread::get_id());
    }
    state.endedSignal.notifyAll();
    for (;;) {
        pollfd entry{state.readFD, POLLIN, 0};
        const int ready = ::poll(&entry, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        unsigned char byte = 0;
        const auto n = ::read(state.readFD, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0 || byte == stopByte) return;
        if (state.onSignal) state.onSignal(byte);
    }
}

void SignalWatcher::stop() {
    {
        MutexLock lock(stopMutex_);
        if (!stopped_) {
            stopped_ = true;
            int expected = state_->writeFD;
            armedPipe.compare_exchange_strong(expected, -1);
            if (state_->writeFD >= 0) {
                const unsigned char byte = stopByte;
                while (::write(state_->writeFD, &byte, 1) < 0 && errno == EINTR) {
                }
            }
        }
    }
    // The watcher itself (stopping from `onSignal`) leaves its loop at the
    // stop byte; everybody else waits until it has.
    if (std::this_thread::get_id() == state_->watcherID.load()) return;
    MutexLock lock(state_->mutex);
    while (!state_->ended) state_->endedSignal.wait(lock);
}

}  // namespace auren
