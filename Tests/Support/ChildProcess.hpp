#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace auren::testsupport {

// A child process started with posix_spawn, its standard input and output on
// pipes, every other descriptor closed except the one mapped to descriptor 3.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 std::optional<int> descriptorThree = std::nullopt) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (descriptorThree) posix_spawn_file_actions_adddup2(&actions, *descriptorThree, 3);
        posix_spawn_file_actions_addclosefrom_np(&actions, descriptorThree ? 4 : 3);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Hangups start at their default action, also when the tests run under nohup.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGHUP);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("posix_spawn failed");
        }
    }

    ~ChildProcess() {
        closeInput();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The next line of output without its line feed; whatever arrived when
    // the output ends or 30 s pass.
    std::string readLine() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (buffered_.find('\n') == std::string::npos && readMore(deadline)) {
        }
        const auto end = buffered_.find('\n');
        std::string line = buffered_.substr(0, end);
        buffered_.erase(0, end == std::string::npos ? std::string::npos : end + 1);
        return line;
    }

    // Everything the child writes until its output ends (at most 30 s).
    std::string readAll() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (readMore(deadline)) {
        }
        return std::exchange(buffered_, {});
    }

    void closeInput() {
        if (input_ >= 0) ::close(input_);
        input_ = -1;
    }

    pid_t pid() const noexcept { return pid_; }

    // Writes one line (a line feed is added) to the child's standard input.
    void send(const std::string& line) {
        const std::string text = line + "\n";
        std::size_t written = 0;
        while (written < text.size()) {
            const auto count = ::write(input_, text.data() + written, text.size() - written);
            if (count <= 0) throw std::runtime_error("cannot write to the child");
            written += static_cast<std::size_t>(count);
        }
    }

    // Waits for the end; the raw wait status (WIFEXITED, WTERMSIG...).
    int waitStatus() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // Closes the reading end of the child's standard output, so that its
    // next write meets a broken pipe.
    void closeOutput() {
        if (output_ >= 0) ::close(output_);
        output_ = -1;
    }

    // Waits for the exit; the exit code, or -1 when it did not exit normally.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Starts a program, closes its input and returns its exit code.
    static int run(const std::string& program, const std::vector<std::string>& arguments) {
        ChildProcess child(program, arguments);
        child.closeInput();
        return child.wait();
    }

private:
    // Reads what the child wrote next into buffered_; false once the output
    // ended or the deadline passed.
    bool readMore(std::chrono::steady_clock::time_point deadline) {
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd entry{output_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char buffer[4096];
            const auto count = ::read(output_, buffer, sizeof buffer);
            if (count <= 0) return false;
            buffered_.append(buffer, static_cast<std::size_t>(count));
            return true;
        }
        return false;
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

#ifdef AUREN_TEST_HELPERS_DIR  // not in benchmarks, which start no helpers
inline std::string probeProgram() { return std::string(AUREN_TEST_HELPERS_DIR) + "/session_lock_probe"; }
#endif

}  // namespace auren::testsupport
