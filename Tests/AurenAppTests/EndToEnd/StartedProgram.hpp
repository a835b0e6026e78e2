#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "AppDisplay.hpp"
#include "AurenStorage/Process/ProcessSpawning.hpp"

namespace auren::apptests {

// A program the end-to-end tests start in a session of its own, its output
// in `<logs>/<name>.out` and `.err`; killed when the test ends unless it has
// ended or been waited for. An ended child is reaped as soon as it is asked
// about, so a program that crashed is seen at once rather than at the end
// of a test's wait.
class StartedProgram {
public:
    struct Request {
        std::filesystem::path program;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> environment;
        std::filesystem::path logs;
        std::string name = "app";
    };

    explicit StartedProgram(const Request& request)
        : out_(request.logs / (request.name + ".out")), err_(request.logs / (request.name + ".err")) {
        std::filesystem::create_directories(request.logs);
        pid_ = ProcessSpawner::spawnProgram(ProcessSpawner::Request{
            .executable = request.program,
            .arguments = request.arguments,
            .standardOutput = ProcessSpawner::Output::file(out_, false),
            .standardError = ProcessSpawner::Output::file(err_, false),
            .newSession = true,
            .environment = request.environment,
        });
    }
    ~StartedProgram() { kill(); }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    int pid() const { return pid_; }

    // Whether the program still runs; reaps it when it has ended.
    bool alive() const {
        if (pid_ <= 0 || status_) return false;
        int status = 0;
        const int reaped = ::waitpid(pid_, &status, WNOHANG);
        if (reaped == 0) return true;
        status_ = reaped == pid_ ? exitCode(status) : -1;
        return false;
    }
    bool exited() const { return !alive(); }

    // Its exit code (128 + signal for a signal) once it has ended.
    std::optional<int> status() const {
        alive();
        return status_;
    }

    std::string errors() const { return readAll(err_); }

    // Waits for the program's end, at most `limit`: its exit code, none
    // when it still runs then.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        if (!alive()) return status_;
        status_ = apptests::waitForExit(pid_, limit);
        return status_;
    }

    // SIGTERM, which takes the app's Quit path, then the wait for its end.
    std::optional<int> quit(std::chrono::milliseconds limit) {
        if (!alive()) return status_;
        ::kill(pid_, SIGTERM);
        return waitForExit(limit);
    }

    void kill() {
        if (!alive()) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_) status_ = exitCode(status);
    }

private:
    static int exitCode(int status) {
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return -1;
    }

    std::filesystem::path out_;
    std::filesystem::path err_;
    int pid_ = -1;
    mutable std::optional<int> status_;
};

// The JSON lines a stand-in watcher wrote to `file` so far, in their order
// (a line not yet whole reads as a discarded value).
inline std::vector<nlohmann::json> jsonLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> found;
    std::ifstream input(file);
    for (std::string line; std::getline(input, line);) {
        if (!line.empty()) found.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return found;
}

}  // namespace auren::apptests
