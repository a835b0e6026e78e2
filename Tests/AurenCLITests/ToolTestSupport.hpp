#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Support/SpawnVectors.hpp"

namespace auren::testsupport {

// The tool as built beside the tests, and the helper programs of these tests.
inline std::string murmelPath() { return AUREN_MURMEL_PATH; }
inline std::string cliHelper(const std::string& name) { return std::string(AUREN_TEST_HELPERS_DIR) + "/" + name; }

// A program started with its three standard streams on pipes, in the
// environment of the tests with `environment` set on top (an empty value
// removes a variable).
class ToolProcess {
public:
    ToolProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment = {}) {
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        // Signals start at their default action, whatever the test runner set.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGINT);
        sigaddset(&defaults, SIGTERM);
        sigaddset(&defaults, SIGHUP);
        sigaddset(&defaults, SIGPIPE);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        const SpawnVectors vectors(program, arguments, environment);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, vectors.argv(), vectors.envp());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        output_ = out[0];
        error_ = err[0];
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
    }

    ~ToolProcess() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
        if (error_ >= 0) ::close(error_);
    }

    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }

    // The caller has reaped the process itself.
    void forget() noexcept { pid_ = -1; }

    void write(const std::string& text) {
        std::size_t written = 0;
        while (written < text.size()) {
            const auto count = ::write(input_, text.data() + written, text.size() - written);
            if (count <= 0) return;
            written += static_cast<std::size_t>(count);
        }
    }

    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    // Closes our end of the child's standard output: its next write there
    // meets a broken pipe.
    void closeOutput() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }

    // Reads what the child has written to standard error so far, then fills
    // the pipe of its standard error up, so that the child's next write there
    // waits until this side reads again (errorUntil, finish). The filling is
    // not part of error().
    void fillError() {
        for (;;) {
            pollfd entry{error_, POLLIN, 0};
            if (::poll(&entry, 1, 0) <= 0) break;
            char buffer[4096];
            const auto count = ::read(error_, buffer, sizeof buffer);
            if (count <= 0) break;
            err_.append(buffer, static_cast<std::size_t>(count));
        }
        // A writer of its own that never waits, on the same pipe.
        const std::string self = "/proc/self/fd/" + std::to_string(error_);
        const int writer = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0) throw std::runtime_error("cannot open the standard error pipe for writing");
        const char filling[4096] = {};
        while (::write(writer, filling, sizeof filling) > 0) {
        }
        while (::write(writer, filling, 1) > 0) {
        }
        ::close(writer);
        filled_ = true;
    }

    // Reads standard output until it holds `text` (or ends, or 60 s pass);
    // everything read so far.
    const std::string& outputUntil(const std::string& text) { return readUntil(output_, out_, text, false); }
    const std::string& errorUntil(const std::string& text) { return readUntil(error_, err_, text, filled_); }

    // Reads both streams to their end and waits for the process; the raw
    // wait status. However long the process stays silent (a deep
    // transcription on a busy machine), nothing it writes before it ends is
    // lost; once it has ended, streams that a child of its own still holds
    // open are read no further.
    int finish() {
        drain();
        if (!ended_) ::waitpid(pid_, &status_, 0);
        pid_ = -1;
        return status_;
    }

    const std::string& output() const noexcept { return out_; }
    const std::string& error() const noexcept { return err_; }

private:
    // Appends what was read, without the zeros of fillError when `filled`.
    static void take(std::string& seen, const char* buffer, std::size_t count, bool filled) {
        for (std::size_t index = 0; index < count; ++index) {
            if (!filled || buffer[index] != '\0') seen += buffer[index];
        }
    }

    static const std::string& readUntil(int fd, std::string& seen, const std::string& text, bool filled) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char buffer[4096];
            const auto count = ::read(fd, buffer, sizeof buffer);
            if (count <= 0) break;
            take(seen, buffer, static_cast<std::size_t>(count), filled);
        }
        return seen;
    }

    // Whether the process has ended; its status is kept.
    bool ended() {
        if (!ended_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) ended_ = true;
        return ended_;
    }

    void drain() {
        bool outOpen = output_ >= 0, errOpen = error_ >= 0;
        while (outOpen || errOpen) {
            pollfd entries[2] = {{outOpen ? output_ : -1, POLLIN, 0}, {errOpen ? error_ : -1, POLLIN, 0}};
            // Once the process has ended, what it wrote is all in the
            // pipes: they are read until empty, and any writer left is a
            // child of its own.
            const bool endedBefore = ended_;
            const int ready = ::poll(entries, 2, endedBefore ? 0 : 100);
            if (ready < 0 && errno != EINTR) break;
            if (ready <= 0) {
                if (endedBefore) break;
                ended();
                continue;
            }
            char buffer[65536];
            for (int index = 0; index < 2; ++index) {
                if (entries[index].revents == 0) continue;
                const auto count = ::read(entries[index].fd, buffer, sizeof buffer);
                if (count <= 0) {
                    (index == 0 ? outOpen : errOpen) = false;
                } else {
                    take(index == 0 ? out_ : err_, buffer, static_cast<std::size_t>(count), index == 1 && filled_);
                }
            }
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int error_ = -1;
    std::string out_;
    std::string err_;
    bool filled_ = false;
    bool ended_ = false;
    int status_ = 0;
};

// One finished run: its exit code (-1 when a signal ended it) and output.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline ToolRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {}, const std::string& input = "") {
    ToolProcess process(program, arguments, environment);
    process.write(input);
    process.closeInput();
    const int status = process.finish();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, process.output(), process.error()};
}

// `murmel` with these arguments.
inline ToolRun runMurmel(const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {}, const std::string& input = "") {
    return runProgram(murmelPath(), arguments, environment, input);
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// The lines of `text` that repeat the line before them.
inline std::vector<std::string> repeatedLines(const std::string& text) {
    std::vector<std::string> repeated;
    const auto lines = linesOf(text);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i] == lines[i - 1]) repeated.push_back(lines[i]);
    }
    return repeated;
}

}  // namespace auren::testsupport
