#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>

namespace auren {

// How an owner of threads starts one: a new thread running `body`; throws as
// std::thread does when none can be had. Owners take it as a seam (empty:
// std::thread itself), so that tests can refuse them threads.
using StartThread = std::function<std::thread(std::function<void()>)>;

// A thread running `body`, started by `start` (by std::thread when it is
// empty); nothing when none can be had (the process is at its thread or
// memory limit), which its owner takes as one thread fewer.
inline std::optional<std::thread> startedThread(const StartThread& start, std::function<void()> body) {
    try {
        return start ? start(std::move(body)) : std::thread(std::move(body));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace auren
