/*
 * Runs a caller's callback when another process ends, from a background thread that can be stopped
 * early. The constructor makes the wake-up eventfd, then the pidfd, and starts the thread last;
 * that thread polls both, and cancel() writes to the eventfd to end the poll before joining. The
 * constructor's early exits and the thread share fire(), whose atomic flag lets one call through.
 */
#include "AurenSynthesis/NaturalHelper/ProcessExitWatch.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

ProcessExitWatch::ProcessExitWatch(Request request) : request_(std::move(request)) {
    wake_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake_) {
        throw AurenError::io("Could not watch process " + std::to_string(request_.pid) + ": " + systemReason(errno));
    }
    // An error other than ESRCH is no proof of an exit, so the watch goes on with an empty
    // descriptor and relies on isAlive.
    UniqueFD process(static_cast<int>(::syscall(SYS_pidfd_open, request_.pid, 0)));
    if (!process && errno == ESRCH) {
        fire();  // already gone
        return;
    }
    if (request_.isAlive && !request_.isAlive()) {
        fire();
        return;
    }
    try {
        thread_ = request_.env.get().startThread(
            [this, process = std::make_shared<UniqueFD>(std::move(process))] { watch(std::move(*process)); });
    } catch (const std::system_error& error) {
        throw AurenError::io("Could not watch process " + std::to_string(request_.pid) + ": " +
                             systemReason(error.code().value()));
    }
}

ProcessExitWatch::~ProcessExitWatch() { cancel(); }

void ProcessExitWatch::cancel() noexcept {
    std::lock_guard guard(cancelMutex_);
    // Not joinable means that no thread was started or an earlier cancel() has joined it. The
    // callback must not call this on the watch's thread, which cannot join itself.
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_.get(), &one, sizeof one);
    thread_.join();
}

void ProcessExitWatch::fire() {
    // The flag is set before the callback runs, so fired() can be true while onExit is still at
    // work.
    if (fired_.exchange(true)) return;
    if (request_.onExit) request_.onExit();
}

void ProcessExitWatch::watch(UniqueFD process) {
    // Without a pidfd (a kernel without pidfd_open) the liveness test is
    // asked again every 200 ms.
    pollfd watched[2] = {{wake_.get(), POLLIN, 0}, {process.get(), POLLIN, 0}};
    const nfds_t count = process ? 2 : 1;
    const int timeout = process ? -1 : 200;
    for (;;) {
        const int ready = ::poll(watched, count, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return;
        // The wake-up is tested before the process, so a cancel() that coincides with the exit
        // wins and onExit does not run.
        if ((watched[0].revents & POLLIN) != 0) return;
        if ((count == 2 && watched[1].revents != 0) || (count == 1 && request_.isAlive && !request_.isAlive())) {
            fire();
            return;
        }
    }
}

}  // namespace auren
