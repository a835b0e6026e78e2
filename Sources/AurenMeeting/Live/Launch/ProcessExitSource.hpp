#pragma once

#include <cstdint>
#include <functional>
#include <thread>

#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// The exit event of one process: a thread of its own polls the process's
// pidfd and calls `onExit` once, from that thread, when the process has
// ended. `onExit` should only hand the news on (post it to an executor).
// Cancelling, or destroying the source, stops the thread first: `onExit` is
// never called after cancel() returns. Cancel from any thread but the
// source's own.
class ProcessExitSource {
public:
    ProcessExitSource(std::int32_t pid, std::function<void()> onExit);
    ~ProcessExitSource();
    ProcessExitSource(const ProcessExitSource&) = delete;
    ProcessExitSource& operator=(const ProcessExitSource&) = delete;

    // False when the process could not be opened (no such process, or no
    // descriptor left): no event will come.
    bool isArmed() const noexcept { return thread_.joinable(); }
    // The error number of a failed arming, else 0.
    int armingError() const noexcept { return armingError_; }

    void cancel();

private:
    void watch(std::function<void()> onExit);

    UniqueFD process_;
    UniqueFD wake_;
    int armingError_ = 0;
    std::thread thread_;
};

}  // namespace auren
