#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace auren::testsupport {

// Waits until `condition` holds; false when it still does not after 30 s
// (a guard against hanging, not a measure of speed).
inline bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits until `condition` holds; false when it still does not after
// `guard` (a guard against hanging), looking every 50 ms: for a child
// process's files, which a tighter loop would only read more often.
inline bool waitUntil(std::chrono::steady_clock::duration guard, const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + guard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

}  // namespace auren::testsupport
