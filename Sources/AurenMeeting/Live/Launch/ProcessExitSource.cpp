#include "AurenMeeting/Live/Launch/ProcessExitSource.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdint>

// glibc 2.36's header declares pidfd_open without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}

namespace auren {

ProcessExitSource::ProcessExitSource(std::int32_t pid, std::function<void()> onExit) {
    process_.reset(::pidfd_open(pid, 0));
    if (!process_) {
        armingError_ = errno;
        return;
    }
    wake_.reset(::eventfd(0, EFD_CLOEXEC));
    if (!wake_) {
        armingError_ = errno;
        process_.reset();
        return;
    }
    thread_ = std::thread([this, onExit = std::move(onExit)]() mutable { watch(std::move(onExit)); });
    ::pthread_setname_np(thread_.native_handle(), "auren-child");
}

ProcessExitSource::~ProcessExitSource() { cancel(); }

void ProcessExitSource::cancel() {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
}

void ProcessExitSource::watch(std::function<void()> onExit) {
    pollfd entries[2] = {{process_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(entries, 2, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            // Cannot happen with two valid descriptors; if it does, report an
            // exit so that the owner's retrying reap takes over.
            onExit();
            return;
        }
        if (entries[1].revents != 0) return;
        if (entries[0].revents != 0) {
            onExit();
            return;
        }
    }
}

}  // namespace auren
