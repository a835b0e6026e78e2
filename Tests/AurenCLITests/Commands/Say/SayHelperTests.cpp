// `murmel say` as the app's helper: a real child of a parent the test plays
// or starts, with its output's lock and the parent's scratch folder.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AurenCLITests/Commands/Say/SayHome.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalHelperScratch.hpp"
#include "AurenSynthesis/NaturalHelper/NaturalOutputLock.hpp"
#include "Support/WaitUntil.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SayHelperTests {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::SayHome;
using testsupport::writeFile;

const std::string quitMessage = "Error: The process that started this render has quit.\n";

// The arguments the app starts a helper with.
std::vector<std::string> helperArguments(const fs::path& text, const fs::path& scratch, const fs::path& output,
                                         pid_t parent) {
    return {"say",     "--voice",           "slt",          "--text-file",  text.string(),
            "--scratch-directory", scratch.string(), "--output", output.string(), "--parent-pid",
            std::to_string(parent)};
}

// The output's lock, held by the test as an earlier render would hold it.
struct HeldOutputLock {
    HeldOutputLock(const SayHome& home, const fs::path& output)
        : lock(NaturalOutputLock::acquire({output, home.temporary() / "auren-output-locks",
                                           std::chrono::milliseconds(10), {}, {}, testsupport::testEnv()})) {}
    ~HeldOutputLock() { release(); }
    void release() {
        if (lock) NaturalOutputLock::release(std::move(lock), testsupport::testEnv());
    }
    UniqueFD lock;
};

// Waits (up to a minute) for the process to end, whoever's child it is.
bool endedWithin(pid_t pid, std::chrono::seconds limit) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return true;  // gone already
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(limit).count()));
    ::close(fd);
    return ready == 1;
}

// Reads a file until it holds `text` (up to a minute); what it held last.
std::string fileUntil(const fs::path& file, const std::string& text) {
    std::string seen;
    testsupport::waitUntil(std::chrono::minutes(1), [&] {
        std::error_code error;
        if (fs::exists(file, error)) seen = readFile(file);
        return seen.find(text) != std::string::npos;
    });
    return seen;
}

TEST(SayHelper, AParentThatIsNotTheHelpersStopsItAndOnlyItsOwnScratchFolderGoes) {
    SayHome home;
    fs::create_directories(home.temporary());
    writeFile(home.home() / "part.txt", "One part of a reading.");
    // A live process that is not the helper's parent: the test's own parent.
    const pid_t named = ::getppid();
    const struct {
        std::string what;
        std::function<fs::path()> make;
        bool removed;
    } cases[] = {
        {"made for that process",
         [&] { return NaturalHelperScratch::create(home.temporary(), named, testsupport::testEnv()); }, true},
        {"made for another process",
         [&] { return NaturalHelperScratch::create(home.temporary(), named + 1, testsupport::testEnv()); }, false},
        {"not named as a scratch folder",
         [&] {
             const fs::path folder = home.temporary() / "auren-natural-notes";
             fs::create_directory(folder);
             writeFile(folder / NaturalHelperScratch::marker, std::to_string(named));
             return folder;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path scratch = c.make();
        const fs::path output = home.home() / "part.wav";
        const testsupport::ToolRun run =
            testsupport::runMurmel(helperArguments(home.home() / "part.txt", scratch, output, named),
                                   home.environment());
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(run.err.ends_with(quitMessage)) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(fs::exists(output));
        EXPECT_EQ(fs::exists(scratch), !c.removed);
    }
}

TEST(SayHelper, ARenderOfAnOutputAnotherHoldsWaitsOnceThenFindsItWritten) {
    SayHome home;
    writeFile(home.home() / "part.txt", "One part of a reading.");
    const fs::path scratch = home.home() / "scratch";
    fs::create_directories(scratch);
    const fs::path output = home.home() / "x.wav";
    HeldOutputLock earlier(home, output);

    testsupport::ToolProcess helper(testsupport::murmelPath(),
                                    helperArguments(home.home() / "part.txt", scratch, output, ::getpid()),
                                    home.environment());
    const std::string notice = "Waiting for an earlier render of x.wav to stop.\n";
    ASSERT_NE(helper.errorUntil(notice).find(notice), std::string::npos) << helper.error();
    // The earlier render writes the output and ends.
    writeFile(output, "earlier");
    earlier.release();

    const int status = helper.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(helper.error(), notice + "Error: Speech output already exists: " + output.string() + "\n");
    EXPECT_EQ(readFile(output), "earlier");
    // The parent lives: the scratch folder is the app's.
    EXPECT_TRUE(fs::exists(scratch));

    // Without anyone holding the lock the helper renders and says where.
    const fs::path free = home.home() / "free.wav";
    const testsupport::ToolRun rendered = testsupport::runMurmel(
        helperArguments(home.home() / "part.txt", scratch, free, ::getpid()), home.environment());
    EXPECT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_EQ(rendered.out, free.string() + "\n");
    EXPECT_EQ(rendered.err, "");
    EXPECT_GT(testsupport::rmsOf(free), 0.01);
}

TEST(SayHelper, AParentThatEndsWhileItsHelperWaitsEndsTheHelperAndItsScratchFolder) {
    SayHome home;
    fs::create_directories(home.temporary());
    writeFile(home.home() / "part.txt", "One part of a reading.");
    const fs::path output = home.home() / "part.wav";
    const fs::path errors = home.home() / "stderr.txt";
    HeldOutputLock earlier(home, output);

    // The parent: a shell that starts the helper once its scratch folder is
    // made, prints the helper's process id and waits for it.
    const std::string script =
        "read go; \"$0\" say --voice slt --text-file \"$1\" --scratch-directory \"$(cat \"$2\")\" "
        "--output \"$3\" --parent-pid $$ >/dev/null 2>\"$4\" & echo $!; wait";
    const fs::path scratchName = home.home() / "scratch-name";
    testsupport::ToolProcess parent("/bin/sh",
                                    {"-c", script, testsupport::murmelPath(), (home.home() / "part.txt").string(),
                                     scratchName.string(), output.string(), errors.string()},
                                    home.environment());
    const fs::path scratch = NaturalHelperScratch::create(home.temporary(), parent.pid(), testsupport::testEnv());
    writeFile(scratchName, scratch.string());
    parent.write("go\n");
    const std::string started = parent.outputUntil("\n");
    const pid_t helper = static_cast<pid_t>(std::stol(started));
    ASSERT_NE(fileUntil(errors, "Waiting for an earlier render").find("Waiting for an earlier render"),
              std::string::npos);

    ::kill(parent.pid(), SIGKILL);
    parent.finish();
    ASSERT_TRUE(endedWithin(helper, std::chrono::seconds(60)));
    EXPECT_TRUE(fileUntil(errors, quitMessage).ends_with(quitMessage)) << readFile(errors);
    EXPECT_FALSE(fs::exists(scratch));
    EXPECT_FALSE(fs::exists(output));
}

TEST(SayHelper, TheAppsTerminationSignalEndsAHelperStartedWithItIgnored) {
    SayHome home;
    writeFile(home.home() / "part.txt", "One part of a reading.");
    const fs::path scratch = home.home() / "scratch";
    fs::create_directories(scratch);
    const fs::path output = home.home() / "x.wav";
    HeldOutputLock earlier(home, output);

    std::vector<std::string> arguments{"-c", "trap '' TERM; exec \"$0\" \"$@\"", testsupport::murmelPath()};
    for (const std::string& argument : helperArguments(home.home() / "part.txt", scratch, output, ::getpid())) {
        arguments.push_back(argument);
    }
    testsupport::ToolProcess helper("/bin/sh", arguments, home.environment());
    ASSERT_NE(helper.errorUntil("Waiting for an earlier render").find("Waiting"), std::string::npos);
    ::kill(helper.pid(), SIGTERM);
    // A helper that kept the signal ignored would wait on; it is killed then.
    ASSERT_TRUE(endedWithin(helper.pid(), std::chrono::seconds(60)));
    const int status = helper.finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace SayHelperTests
}  // namespace auren
