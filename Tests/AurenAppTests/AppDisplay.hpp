#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AurenStorage/Process/ProcessSpawning.hpp"

namespace auren::apptests {

// The X display the fixture started (Tests/AurenAppTests/display-fixture),
// read from the state file AUREN_APP_DISPLAY_STATE names.
struct AppDisplay {
    std::string display;
    std::filesystem::path scratch;

    static const AppDisplay& shared() {
        static const AppDisplay display = read();
        return display;
    }

    // A new scratch home of the test (its XDG folders beneath it), for the
    // processes it starts: no two tests share their settings or locks.
    std::map<std::string, std::string> freshHome(const std::string& name) const {
        static int counter = 0;
        const std::filesystem::path home = scratch / "tests" / (name + "-" + std::to_string(::getpid()) + "-" +
                                                                 std::to_string(++counter));
        std::map<std::string, std::string> environment{
            {"DISPLAY", display},
            {"HOME", home.string()},
            {"XDG_CONFIG_HOME", (home / ".config").string()},
            {"XDG_DATA_HOME", (home / ".local" / "share").string()},
            {"XDG_STATE_HOME", (home / ".local" / "state").string()},
            {"XDG_CACHE_HOME", (home / ".cache").string()},
            {"XDG_RUNTIME_DIR", (home / "runtime").string()},
            {"AUREN_SUPPORT_DIR", ""},
            {"AUREN_DATA_DIR", ""},
            {"QT_QPA_PLATFORM", "xcb"},
            {"QT_XCB_GL_INTEGRATION", glIntegration},
        };
        for (const auto& [key, value] : environment) {
            if (key != "DISPLAY" && key.rfind("XDG_", 0) == 0) std::filesystem::create_directories(value);
        }
        std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
        return environment;
    }

    // Qt's OpenGL integration on the fixture's display: none. QtWebEngine's
    // start-up routine makes an OpenGL share context inside QApplication's
    // constructor; over GLX, Mesa's driver keeps blocks of it that
    // LeakSanitizer reports once the driver is unloaded at exit, with stacks
    // that end in an unknown module. Nothing the app draws uses OpenGL, and
    // QtWebEngine's pages render without it.
    static constexpr const char* glIntegration = "none";

private:
    static AppDisplay read() {
        const char* path = std::getenv("AUREN_APP_DISPLAY_STATE");
        if (path == nullptr) throw std::runtime_error("AUREN_APP_DISPLAY_STATE is not set: run the app tests with ctest");
        std::ifstream file(path);
        if (!file) throw std::runtime_error(std::string("The display fixture's state is missing: ") + path);
        const nlohmann::json state = nlohmann::json::parse(file);
        return AppDisplay{state.at("display").get<std::string>(), state.at("scratch").get<std::string>()};
    }
};

// Runs `program` with `arguments` and waits for it; its standard output.
struct RunResult {
    int status = -1;
    std::string output;
};

inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream input(file);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// Waits for `pid` to end, at most `limit`: its exit code (128 + signal for a
// signal), or absent when it still runs then. Waits on the process's pidfd.
inline std::optional<int> waitForExit(int pid, std::chrono::milliseconds limit) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) throw std::runtime_error("pidfd_open failed");
    pollfd wanted{pidfd, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(limit.count()));
    ::close(pidfd);
    if (ready <= 0) return std::nullopt;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

inline RunResult runProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                            const std::map<std::string, std::string>& environment,
                            const std::filesystem::path& outputFile) {
    const int pid = ProcessSpawner::spawnProgram(ProcessSpawner::Request{
        .executable = program,
        .arguments = arguments,
        .standardOutput = ProcessSpawner::Output::file(outputFile, false),
        .standardError = ProcessSpawner::Output::null(),
        .newSession = true,
        .environment = environment,
    });
    const std::optional<int> status = waitForExit(pid, std::chrono::seconds(60));
    if (!status) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return RunResult{status.value_or(-1), readAll(outputFile)};
}

// The windows whose _NET_WM_PID is `pid` and that are mapped, as xdotool
// finds them.
inline std::vector<std::string> visibleWindowsOf(int pid, const std::map<std::string, std::string>& environment,
                                                 const std::filesystem::path& scratchFile) {
    const RunResult found = runProgram("/usr/bin/xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)},
                                       environment, scratchFile);
    std::vector<std::string> windows;
    std::istringstream lines(found.output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) windows.push_back(line);
    }
    return windows;
}

}  // namespace auren::apptests
