/*
 * Delays the end of the process until threads with given names are gone or a time limit passes.
 * `install` stores the wait and registers an exit handler, which polls the thread list. The list,
 * clock and pause are functions held in the wait, so the polling loop itself touches no system
 * state.
 */
#include "AurenApp/Entry/ToolkitThreadsAtExit.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace auren {

namespace {

std::optional<ToolkitThreadsAtExit::Wait>& installed() {
    // Never destroyed: exit handlers run after static objects made later
    // are gone.
    static auto* wait = new std::optional<ToolkitThreadsAtExit::Wait>;
    return *wait;
}

void waitAtExit() {
    if (const auto& wait = installed()) ToolkitThreadsAtExit::waitUntilEnded(*wait);
}

}  // namespace

ToolkitThreadsAtExit::Wait ToolkitThreadsAtExit::toolkitThreads(std::function<BootClock::time_point()> now,
                                                                std::function<void(BootClock::duration)> pause) {
    return Wait{
        .names = {busThreadName, xEventReaderName},
        .threadNames = processThreadNames,
        .now = std::move(now),
        .pause = std::move(pause),
        .step = std::chrono::milliseconds(1),
        .limit = std::chrono::seconds(2),
    };
}

bool ToolkitThreadsAtExit::waitUntilEnded(const Wait& wait) {
    // With a limit of 2 s and a start at 10 s, looks go on until the clock reads 12 s. The names
    // are read before the deadline is checked, so even a zero limit gets one look.
    const BootClock::time_point deadline = wait.now() + wait.limit;
    for (;;) {
        const std::vector<std::string> running = wait.threadNames();
        const bool anyLeft = std::any_of(running.begin(), running.end(), [&wait](const std::string& name) {
            return std::find(wait.names.begin(), wait.names.end(), name) != wait.names.end();
        });
        if (!anyLeft) return true;
        if (wait.now() >= deadline) return false;
        wait.pause(wait.step);
    }
}

std::vector<std::string> ToolkitThreadsAtExit::processThreadNames() {
    std::vector<std::string> names;
    std::error_code error;
    // The error code keeps a failed listing from throwing during exit. It ends the loop with the
    // names found so far; an empty list makes the wait end at once.
    for (std::filesystem::directory_iterator entry("/proc/self/task", error), end; !error && entry != end;
         entry.increment(error)) {
        std::ifstream comm(entry->path() / "comm");
        std::string name;
        // A thread that ended between the listing and the read has no name
        // left to read.
        if (std::getline(comm, name)) names.push_back(std::move(name));
    }
    return names;
}

void ToolkitThreadsAtExit::install(Wait wait) {
    // The first wait stays in force, and the handler is registered a single time.
    if (installed()) return;
    installed() = std::move(wait);
    std::atexit(waitAtExit);
}

void ToolkitThreadsAtExit::hostPause(BootClock::duration duration) { std::this_thread::sleep_for(duration); }

}  // namespace auren
