#include "AurenCore/Concurrency/SignalWatcher.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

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

}  // namespace

void SignalWatcher::setDispositions(void (*handler)(int)) {
    setDisposition(SIGINT, handler);
    setDisposition(SIGTERM, handler);
}

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal)) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFD_ = fds[0];
        writeFD_ = fds[1];
        armedPipe.store(writeFD_);
    }
    setDispositions(forwardSignal);
    // The signals also reach a thread that has them blocked: unblock them in
    // this thread so that a default action set later is not held back.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    if (readFD_ >= 0) {
        thread_ = std::thread([this] { watch(); });
        // Armed means watching: return only once the watcher runs, so that no
        // signal can reach a thread that is still being set up.
        watcherID_.wait(std::thread::id{});
    }
}

SignalWatcher::~SignalWatcher() {
    stop();
    if (thread_.joinable()) thread_.detach();  // only when destroyed by its own thread
    if (readFD_ >= 0) ::close(readFD_);
    if (writeFD_ >= 0) ::close(writeFD_);
}

void SignalWatcher::watch() {
    watcherID_.store(std::this_thread::get_id());
    watcherID_.notify_all();
    for (;;) {
        pollfd entry{readFD_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        unsigned char byte = 0;
        const auto n = ::read(readFD_, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0 || byte == stopByte) return;
        if (onSignal_) onSignal_(byte);
    }
}

void SignalWatcher::stop() {
    {
        std::lock_guard lock(stopMutex_);
        if (!stopped_) {
            stopped_ = true;
            int expected = writeFD_;
            armedPipe.compare_exchange_strong(expected, -1);
            if (writeFD_ >= 0) {
                const unsigned char byte = stopByte;
                while (::write(writeFD_, &byte, 1) < 0 && errno == EINTR) {
                }
            }
        }
    }
    // The watcher itself (stopping from `onSignal`) leaves its loop at the
    // stop byte; everybody else waits until it has.
    if (std::this_thread::get_id() == watcherID_.load()) return;
    std::lock_guard lock(joinMutex_);
    if (thread_.joinable()) thread_.join();
}

}  // namespace auren
