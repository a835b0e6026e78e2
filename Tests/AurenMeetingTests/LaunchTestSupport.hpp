#pragma once

// The child program of the launch tests (Helpers/launch_probe.cpp) and what
// the tests do with it.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"
#include "AurenCoreTests/Concurrency/ExecutorPump.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/WaitUntil.hpp"

namespace auren::testsupport {

// A meeting the launcher tests start, its session and sessions folder.
inline const std::filesystem::path meetingRoot = "/home/ada/.local/share/Auren/Sessions";
inline const std::string meetingID = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
inline MeetingStartSettings meetingSettings(AudioSource source = AudioSource::microphoneAndSystem) {
    MeetingStartSettings value;
    value.name = "Weekly sync";
    value.source = source;
    return value;
}
// `value` changed by `change`.
template <class Change>
MeetingStartSettings with(MeetingStartSettings value, Change change) {
    change(value);
    return value;
}

inline std::filesystem::path launchProbe() { return std::filesystem::path(AUREN_TEST_HELPERS_DIR) / "launch_probe"; }

// The probe's ends and the exit status every launcher must report for each:
// its exit code, or 128 plus the signal that ended it.
struct ExitCase {
    std::vector<std::string> steps;
    int signal = 0;  // sent once the child runs; 0 for none
    std::int32_t expected = 0;
};
inline std::vector<ExitCase> exitCases() {
    return {
        {{"exit:0"}, 0, 0},      {{"exit:3"}, 0, 3},         {{"exit:255"}, 0, 255},
        {{"wait"}, SIGTERM, 143}, {{"wait"}, SIGKILL, 137},
    };
}

// Waits for a child of this process to end and reaps it: the raw wait status.
inline int waitForChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Waits (at most 30 s) until a child has ended, without reaping it.
inline bool waitUntilEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

// True when this process has no child left to reap or wait for.
inline bool hasNoChildren() {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

// Waits (at most 30 s) until a file exists.
inline bool waitForFile(const std::filesystem::path& path) {
    return waitUntil([&] { return entryExists(path); });
}

// The report line the probe printed first into a file.
inline nlohmann::json probeReport(const std::filesystem::path& file) {
    const std::string text = readFile(file);
    return nlohmann::json::parse(text.substr(0, text.find('\n')));
}

// The names of a folder's entries, sorted.
inline std::vector<std::string> entryNames(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The number of descriptors this process has open.
inline std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

}  // namespace auren::testsupport
