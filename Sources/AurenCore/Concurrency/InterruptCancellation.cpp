#include "AurenCore/Concurrency/InterruptCancellation.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace auren {

namespace {

// The write end of the armed instance's pipe; the handler may only make
// async-signal-safe calls, so it reaches the instance through this alone.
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

void setBoth(void (*handler)(int)) {
    setDisposition(SIGINT, handler);
    setDisposition(SIGTERM, handler);
}

}  // namespace

InterruptCancellation::InterruptCancellation(std::function<void()> notice, std::function<void()> cancel)
    : notice_(std::move(notice)), latch_(std::make_shared<InterruptLatch>(std::move(cancel))) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        readFD_ = fds[0];
        writeFD_ = fds[1];
        armedPipe.store(writeFD_);
    }
    setBoth(forwardSignal);
    // The signals also reach a thread that has them blocked: unblock them in
    // this thread so that a default action is not held back after the first one.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    if (readFD_ >= 0) watcher_ = std::thread([this] { watch(); });
}

InterruptCancellation::~InterruptCancellation() {
    restore();
    if (watcher_.joinable()) {
        if (watcher_.get_id() == std::this_thread::get_id()) {
            watcher_.detach();
        } else {
            watcher_.join();
        }
    }
    if (readFD_ >= 0) ::close(readFD_);
    if (writeFD_ >= 0) ::close(writeFD_);
}

void InterruptCancellation::watch() {
    for (;;) {
        pollfd entry{readFD_, POLLIN, 0};
        const int ready = ::poll(&entry, 1, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        unsigned char byte = 0;
        const auto n = ::read(readFD_, &byte, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0 || byte == stopByte) return;
        latch_->fire(byte, [this] {
            if (notice_) notice_();
            setBoth(SIG_DFL);
        });
    }
}

void InterruptCancellation::restore() {
    std::call_once(restored_, [this] {
        int expected = writeFD_;
        armedPipe.compare_exchange_strong(expected, -1);
        if (writeFD_ >= 0) {
            const unsigned char byte = stopByte;
            while (::write(writeFD_, &byte, 1) < 0 && errno == EINTR) {
            }
        }
        if (watcher_.joinable() && watcher_.get_id() != std::this_thread::get_id()) watcher_.join();
        setBoth(SIG_DFL);
    });
}

}  // namespace auren
