#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// A watch on another process's exit: a thread of its own polls a pidfd of
// the process (pidfd_open) beside a wake-up descriptor. Once the pidfd is
// open, and before the thread starts, `isAlive` is asked once, which covers a
// process that went before the watch began (a helper's parent: getppid no
// longer names it). `onExit` runs at most once: within the constructor when
// the process is gone already (`isAlive` false, or no pidfd for it), else on
// the watch's thread when the process ends. cancel() (and the
// destructor) stops the watch and joins its thread; no callback runs after it.
class ProcessExitWatch {
public:
    struct Request {
        pid_t pid = 0;
        std::function<bool()> isAlive{};
        std::function<void()> onExit{};
        std::reference_wrapper<const SystemEnv> env;
    };

    // Starts watching at once. Throws AurenError::io "Could not watch process
    // <pid>: <reason>" when the watch's thread or wake-up cannot be had.
    explicit ProcessExitWatch(Request request);
    ~ProcessExitWatch();

    ProcessExitWatch(const ProcessExitWatch&) = delete;
    ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

    // Whether onExit has been called.
    bool fired() const noexcept { return fired_.load(); }

    // Stops the watch and joins its thread; callable more than once.
    void cancel() noexcept;

private:
    void watch(UniqueFD process);
    void fire();

    Request request_;
    std::atomic<bool> fired_{false};
    UniqueFD wake_;
    std::mutex cancelMutex_;
    std::thread thread_;
};

}  // namespace auren
