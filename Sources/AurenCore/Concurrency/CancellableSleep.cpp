#include "AurenCore/Concurrency/CancellableSleep.hpp"

#include <condition_variable>

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

// A file descriptor closed when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int value) : fd(value) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Used only when the process is out of file descriptors: waits on the steady
// clock, which stands still while the computer sleeps, so the wait may end
// late after a system sleep but never early.
bool sleepWithoutDescriptors(BootClock::time_point deadline, std::stop_token token) {
    // A std::condition_variable_any, waited on with the MutexLock itself: the
    // wait with a stop token has no ConditionVariable form.
    Mutex mutex;
    std::condition_variable_any never;
    MutexLock lock(mutex);
    while (!token.stop_requested()) {
        const auto left = deadline - BootClock::now();
        if (left <= BootClock::duration::zero()) return true;
        never.wait_for(lock, token, left, [] { return false; });
    }
    return false;
}

}  // namespace

bool sleepUntil(BootClock::time_point deadline, std::stop_token token) {
    if (token.stop_requested()) return false;
    if (BootClock::now() >= deadline) return true;

    Descriptor timer(::timerfd_create(CLOCK_BOOTTIME, TFD_CLOEXEC));
    Descriptor wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (timer.fd < 0 || wake.fd < 0) return sleepWithoutDescriptors(deadline, token);

    const auto sinceBoot = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceBoot);
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(seconds.count());
    when.it_value.tv_nsec = static_cast<long>((sinceBoot - seconds).count());
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;  // zero would disarm
    if (::timerfd_settime(timer.fd, TFD_TIMER_ABSTIME, &when, nullptr) != 0)
        return sleepWithoutDescriptors(deadline, token);

    const int wakeFD = wake.fd;
    std::stop_callback onStop(token, [wakeFD] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wakeFD, &one, sizeof one);
    });

    pollfd fds[2] = {{timer.fd, POLLIN, 0}, {wake.fd, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return sleepWithoutDescriptors(deadline, token);
        if (fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return !token.stop_requested();
    }
}

bool sleepFor(BootClock::duration duration, std::stop_token token) {
    if (duration <= BootClock::duration::zero()) return !token.stop_requested();
    return sleepUntil(BootClock::now() + duration, token);
}

}  // namespace auren
