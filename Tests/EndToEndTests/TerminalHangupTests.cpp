// A recording in a terminal that is closed under it (the window shut, the
// SSH connection dropped): the kernel hangs the terminal up, which sends the
// recorder SIGHUP and makes every later write to its standard output and
// error fail. The meeting is still stopped and saved as after Ctrl-C.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AurenCLITests/RecordingRunSupport.hpp"
#include "AurenCLITests/ToolTestSupport.hpp"
#include "AurenSpeechTests/SpeechTestSupport.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/SpawnVectors.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace TerminalHangupTests {

using namespace testsupport;

// A program in a session of its own whose controlling terminal is a pseudo
// terminal that this side holds, its three standard streams on it.
class TerminalProcess {
public:
    TerminalProcess(const std::string& program, const std::vector<std::string>& arguments,
                    const std::map<std::string, std::string>& environment) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            throw std::runtime_error("no pseudo terminal");
        }
        const std::string terminal = ::ptsname(master_);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Opened after the new session is made, it becomes the controlling terminal.
        posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR, 0);
        posix_spawn_file_actions_adddup2(&actions, 0, 1);
        posix_spawn_file_actions_adddup2(&actions, 0, 2);
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

        const SpawnVectors vectors(program, arguments, environment);
        const int spawned = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, vectors.argv(), vectors.envp());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (spawned != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + program);
        }
    }

    ~TerminalProcess() {
        hangUp();
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    // Reads the terminal until it shows `text` (or 60 s pass); all it showed.
    const std::string& readUntil(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (shown_.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd entry{master_, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0) continue;
            char buffer[4096];
            const auto count = ::read(master_, buffer, sizeof buffer);
            if (count <= 0) break;
            shown_.append(buffer, static_cast<std::size_t>(count));
        }
        return shown_;
    }

    // Closes the terminal: the last holder of its other side goes.
    void hangUp() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

    // Waits for the process; its raw wait status.
    int wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
};

// Live lines were being shown when the terminal closed; the lines after it
// cannot be written. The recorder stops, saves, and ends with 128 + SIGHUP.
TEST(TerminalHangup, ClosingTheTerminalOfARecordingStopsAndSavesIt) {
    PrivatePulseServer pulse;
    const auto speech = pulse.folder() / "speech.wav";
    writeRepeatedSpeech(speech, testSentence, 20);
    const auto player = pulse.play(speech);
    RecordingScratch scratch;
    const auto sessions = scratch / "meetings";
    const auto environment = scratchEnvironment(scratch.path());
    // The duration only ends a recording whose hangup went unheard.
    TerminalProcess recorder(murmelPath(),
                             {"record", "start", "--source", "system", "--locale", "en-US", "--duration", "120",
                              "--directory", sessions.string()},
                             environment);
    const std::string shown = recorder.readUntil("\n[");  // the first live line
    const std::string id = recordedSessionID(shown);
    ASSERT_FALSE(id.empty()) << shown;
    ASSERT_NE(shown.find("\n["), std::string::npos) << shown;
    recorder.hangUp();

    const int status = recorder.wait();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 129);
    const auto folder = sessions / (id + ".auren");
    EXPECT_GT(secondsOfAudio(folder / "audio" / "system"), 0.0);
    const nlohmann::json recorded = statusOf(folder);
    EXPECT_EQ(recorded.value("phase", ""), "exited") << recorded.dump();
    EXPECT_EQ(recorded.contains("exit") ? recorded["exit"].value("reason", "") : "", "signal") << recorded.dump();
    const ToolRun listed = runMurmel({"record", "status", "--directory", sessions.string()}, environment);
    EXPECT_NE(listed.out.find(id + "\tcomplete\tMeeting\t"), std::string::npos) << listed.out << listed.err;
}

}  // namespace TerminalHangupTests
}  // namespace auren
