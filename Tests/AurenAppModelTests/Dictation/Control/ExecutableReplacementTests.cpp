/*
 * Starts a copied probe program as a child process, changes the file it was started from and
 * checks who notices. Two views are compared: the probe's own answer, and an ExecutableReplacement
 * that the test takes from the child's pid. That object has to exist before the change, since it
 * is what later states are measured against. A last test covers a pid that cannot be read and the
 * test program itself.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/Dictation/Control/ExecutableReplacement.hpp"
#include "Support/ChildProcess.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ExecutableReplacementTests {

namespace fs = std::filesystem;

// A copy of the probe program in a folder of the test's own, running.
struct RunningCopy {
    // The order of the members matters: the initializer of `program` reads `folder`, and
    // destruction runs in reverse, so the process object goes before the folder its file lies in.
    testsupport::TemporaryFolder folder;
    fs::path program = folder / "probe";
    std::unique_ptr<testsupport::ChildProcess> process;

    RunningCopy() {
        fs::copy_file(fs::path(AUREN_TEST_HELPERS_DIR) / "replacement_probe", program);
        process = std::make_unique<testsupport::ChildProcess>(program.string(), std::vector<std::string>{});
        // Any first line other than "ready" throws out of the constructor, so no case changes the
        // file of a program that has not reported its start.
        if (process->readLine() != "ready") throw std::runtime_error("the probe did not start");
    }

    // What the program itself answers.
    std::string ask() {
        // One question gets one line back. An answer left unread would be taken for the reply to
        // the next question.
        process->send("?");
        return process->readLine();
    }
};

TEST(ExecutableReplacement, AnswersReplacedOnlyOnceTheFileOnDiskIsAnotherOrGone) {
    struct Case {
        const char* name;
        std::function<void(RunningCopy&)> change;
        bool replaced;
    };
    const Case cases[] = {
        {"left alone", [](RunningCopy&) {}, false},
        {"a copy made beside it",
         [](RunningCopy& copy) { fs::copy_file(copy.program, copy.folder / "probe.new"); }, false},
        {"a new build renamed over it",
         [](RunningCopy& copy) {
             // The new file has the same bytes and ends up at the same path, yet it must count as
             // another one. Comparing paths or contents would not tell the two apart.
             fs::copy_file(copy.program, copy.folder / "probe.new");
             fs::rename(copy.folder / "probe.new", copy.program);
         },
         true},
        {"removed", [](RunningCopy& copy) { fs::remove(copy.program); }, true},
        {"moved away", [](RunningCopy& copy) { fs::rename(copy.program, copy.folder / "elsewhere"); }, true},
    };
    for (const Case& item : cases) {
        // Each case needs a running copy of its own, because a change such as the removal cannot
        // be undone for the next one.
        RunningCopy copy;
        // Seen by another process too, remembered before the change.
        const ExecutableReplacement seen = ExecutableReplacement::ofProcess(copy.process->pid());
        EXPECT_EQ(seen.path(), copy.program.string()) << item.name;
        EXPECT_EQ(copy.ask(), "same") << item.name << ": before the change";
        EXPECT_FALSE(seen.replaced()) << item.name << ": before the change";

        item.change(copy);

        EXPECT_EQ(copy.ask(), item.replaced ? "replaced" : "same") << item.name;
        EXPECT_EQ(seen.replaced(), item.replaced) << item.name;
        // Asked again, the answer stays.
        EXPECT_EQ(copy.ask(), item.replaced ? "replaced" : "same") << item.name;
    }
}

TEST(ExecutableReplacement, AProcessThatCannotBeReadCountsAsReplaced) {
    // No process has the pid -1, so there is no path to give, and the answer falls on the side of
    // "replaced".
    const ExecutableReplacement gone = ExecutableReplacement::ofProcess(-1);
    EXPECT_EQ(gone.path(), std::nullopt);
    EXPECT_TRUE(gone.replaced());
    // This test program is still the one on disk.
    EXPECT_FALSE(ExecutableReplacement::self().replaced());
}

}  // namespace ExecutableReplacementTests
}  // namespace auren
