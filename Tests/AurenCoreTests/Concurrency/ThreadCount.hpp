#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <thread>

namespace auren::testsupport {

// How many threads the process has now, as the kernel lists them.
inline std::size_t threadsInProcess() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The thread count once it has come down to `expected`, or the count after
// a generous wait. A joined thread can stay listed for a moment after the
// join returned, until the kernel has reaped it.
inline std::size_t threadsOnceSettledAt(std::size_t expected) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::size_t count = threadsInProcess();
    while (count > expected && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = threadsInProcess();
    }
    return count;
}

// The thread count once threads joined before the call are gone: it has
// not gone down for 20 ms.
inline std::size_t settledThreadCount() {
    std::size_t count = threadsInProcess();
    for (int still = 0; still < 20;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::size_t now = threadsInProcess();
        still = now < count ? 0 : still + 1;
        count = std::min(count, now);
    }
    return count;
}

}  // namespace auren::testsupport
