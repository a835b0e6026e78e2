#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "AurenCore/Concurrency/InterruptCancellation.hpp"

extern char** environ;

namespace auren {
namespace InterruptCancellationTests {

const std::string notice = "Stopping; press Ctrl-C again to quit at once.\n";

// The probe program with its standard output and error on pipes.
struct Probe {
    pid_t pid = -1;
    int out = -1;
    int err = -1;

    explicit Probe(const char* mode) {
        int outPipe[2], errPipe[2];
        EXPECT_EQ(pipe2(outPipe, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(errPipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
        // The signals start at their default action, whatever the test runner set.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        const std::string path = std::string(AUREN_TEST_HELPERS_DIR) + "/interrupt_probe";
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        if (mode) argv.push_back(const_cast<char*>(mode));
        argv.push_back(nullptr);
        EXPECT_EQ(posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        close(outPipe[1]);
        close(errPipe[1]);
        out = outPipe[0];
        err = errPipe[0];
    }

    ~Probe() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(out);
        close(err);
    }

    // Reads from `fd` until `text` has arrived or 20 s have passed.
    static std::string readUntil(int fd, const std::string& text) {
        std::string seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (seen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, 100) <= 0) continue;
            char buffer[256];
            const auto n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen;
    }

    // Waits until the probe's main thread sleeps in its wait for the
    // cancellation (a futex wait). ThreadSanitizer's runtime defers a signal
    // that arrives while the thread is inside one of its interceptors and can
    // lose it there, so the tests signal a probe that is already waiting.
    void waitUntilWaiting() const {
        const std::string syscallPath = "/proc/" + std::to_string(pid) + "/syscall";
        const std::string statPath = "/proc/" + std::to_string(pid) + "/stat";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            long number = -1;
            if (std::ifstream syscallFile(syscallPath); syscallFile >> number) {
                if (number == SYS_futex) return;
            } else if (std::ifstream statFile(statPath); statFile) {
                // Without access to the system call: sleeping will do.
                std::string text((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
                const auto end = text.rfind(')');
                if (end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'S') return;
            }
            usleep(1'000);
        }
        ADD_FAILURE() << "the probe never started waiting";
    }

    static std::string readAll(int fd) {
        std::string seen;
        char buffer[256];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) seen.append(buffer, static_cast<std::size_t>(n));
        return seen;
    }

    int wait() {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++count;
    return count;
}

TEST(InterruptCancellation, FirstSignalCancelsWithOneNotice) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        Probe probe(nullptr);
        ASSERT_NE(Probe::readUntil(probe.out, "ready\n").find("ready"), std::string::npos);
        probe.waitUntilWaiting();
        ASSERT_EQ(kill(probe.pid, signalNumber), 0);
        const int status = probe.wait();
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
        EXPECT_EQ(occurrences(Probe::readAll(probe.err), notice), 1u);
    }
}

// Started under nohup, the process keeps ignoring hangups: the next
// signal that is not one is the first.
TEST(InterruptCancellation, AnIgnoredHangupStaysIgnored) {
    Probe probe("nohup");
    ASSERT_NE(Probe::readUntil(probe.out, "ready\n").find("ready"), std::string::npos);
    probe.waitUntilWaiting();
    ASSERT_EQ(kill(probe.pid, SIGHUP), 0);
    ASSERT_EQ(kill(probe.pid, SIGTERM), 0);
    const int status = probe.wait();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    EXPECT_EQ(occurrences(Probe::readAll(probe.err), notice), 1u);
}

TEST(InterruptCancellation, SecondSignalQuitsAtOnce) {
    Probe probe("linger");
    ASSERT_NE(Probe::readUntil(probe.out, "ready\n").find("ready"), std::string::npos);
    probe.waitUntilWaiting();
    ASSERT_EQ(kill(probe.pid, SIGINT), 0);
    const std::string before = Probe::readUntil(probe.err, notice);
    ASSERT_EQ(occurrences(before, notice), 1u);
    // A signal that lands while the notice is still being given is ignored,
    // so keep asking until the default action has been restored.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(kill(probe.pid, SIGTERM), 0);
        usleep(50'000);
        if (waitpid(probe.pid, &status, WNOHANG) == probe.pid) {
            probe.pid = -1;
            break;
        }
    }
    ASSERT_EQ(probe.pid, -1) << "the second signal did not end the process";
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(occurrences(before + Probe::readAll(probe.err), notice), 1u);
}

TEST(InterruptCancellation, RestoreGivesBackTheDefaultActions) {
    // A test runner started under nohup keeps hangups ignored throughout.
    struct sigaction inherited {};
    sigaction(SIGHUP, nullptr, &inherited);
    const auto hangupDefault = inherited.sa_handler == SIG_IGN ? SIG_IGN : SIG_DFL;
    {
        InterruptCancellation interrupts([] {}, [] {});
        struct sigaction current {};
        sigaction(SIGINT, nullptr, &current);
        EXPECT_NE(current.sa_handler, SIG_DFL);
        interrupts.restore();
        interrupts.restore();
        EXPECT_FALSE(interrupts.signal());
        sigaction(SIGINT, nullptr, &current);
        EXPECT_EQ(current.sa_handler, SIG_DFL);
    }
    {
        // Going away without restore() still gives the signals back.
        InterruptCancellation interrupts([] {}, [] {});
    }
    struct sigaction current {};
    sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
    sigaction(SIGHUP, nullptr, &current);
    EXPECT_EQ(current.sa_handler, hangupDefault);
}

}  // namespace InterruptCancellationTests
}  // namespace auren
