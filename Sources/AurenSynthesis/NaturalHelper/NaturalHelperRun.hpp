#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "AurenCore/Env/SystemEnv.hpp"

// A natural-voice helper's render tied to the process that started it: the
// render runs holding its output's lock (NaturalOutputLock) while a
// ProcessExitWatch watches the parent. When the parent goes, during the
// wait for the lock or the render, the render is stopped, the lock given
// back, `parentEnded` runs (the scratch folder's clean-up) and the run ends
// with AurenError::incomplete "The process that started this render has
// quit.".
namespace auren::NaturalHelperRun {

struct Request {
    pid_t parent = 0;
    // Whether the parent still runs (a helper: getppid() == parent).
    std::function<bool()> isAlive{};
    std::filesystem::path output{};
    std::filesystem::path lockFolder{};
    std::chrono::milliseconds interval{200};
    // Told once when an earlier render of the output holds its lock.
    std::function<void()> waiting{};
    // Run once the parent has gone and the render has ended.
    std::function<void()> parentEnded{};
    // The caller's own stop: it stops the render too.
    std::stop_token stop{};
    std::reference_wrapper<const SystemEnv> env;
};

// "Waiting for an earlier render of <output's name> to stop.", the helper's
// notice while another render holds the lock.
std::string waitingNotice(const std::filesystem::path& output);

// Runs `body` (handed the stop token the parent's exit and the caller's stop
// ask) holding the output's lock while the parent runs. A body that returns
// has its result kept even when the parent went meanwhile; a body that
// throws has its error passed on while the parent lives, and replaced with
// the parent-quit error once it has gone. The lock's errors pass on; the
// body never runs when the parent goes before the lock is held. The watch's
// thread is joined before this returns or throws.
void runWhileParent(const Request& request, const std::function<void(std::stop_token)>& body);

// runWhileParent with the body's result handed back.

template <typename Body>
auto whileParentRuns(const Request& request, Body&& body) -> decltype(body(std::stop_token{})) {
    using Result = decltype(body(std::stop_token{}));
    if constexpr (std::is_void_v<Result>) {
        runWhileParent(request, std::function<void(std::stop_token)>(std::forward<Body>(body)));
    } else {
        std::optional<Result> result;
        runWhileParent(request, std::function<void(std::stop_token)>(
                                     [&](std::stop_token stop) { result.emplace(body(std::move(stop))); }));
        return std::move(*result);
    }
}

}  // namespace auren::NaturalHelperRun
