/*
 * Runs real /bin/sh children through ChildRun::run and looks at what comes back: exit status,
 * collected output, and whether a limit ended the child. The environment supplies the clock for
 * the time limit, so a timeout can be tested without waiting. The last tests cover the search for
 * a program in a PATH-like list and the error for a missing one.
 */
#include "AurenStorage/Process/ChildRun.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Env/SystemEnv.hpp"
#include <sys/stat.h>

#include "AurenCore/Base/AurenError.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ChildRunTests {

using testsupport::TemporaryFolder;
using testsupport::writeFile;

ChildRun::Request shell(const std::string& script) {
    return {.executable = "/bin/sh", .arguments = {"-c", script}};
}

TEST(ChildRun, CollectsOutputErrorAndExitStatus) {
    // The error text starts with an empty line and one of spaces, so firstErrorLine has to skip
    // both and trim the line it returns.
    const ChildRun::Result result = ChildRun::run(shell("printf out; printf '\\n  \\n  first line \\nsecond' >&2; exit 3"), SystemEnv::host());
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(result.output, "out");
    EXPECT_EQ(result.firstErrorLine(), "first line");
    EXPECT_FALSE(result.timedOut);
    EXPECT_FALSE(result.outputTooLarge);
    // A child ended by a signal reports 128 plus its number, as a shell does: 137 for signal 9.
    EXPECT_EQ(ChildRun::run(shell("kill -9 $$"), SystemEnv::host()).status, 128 + 9);
}

TEST(ChildRun, TheLimitIsMeasuredOnTheEnvironmentsClockAndEndsTheChild) {
    // The clock jumps past the limit after the start: the child is ended at
    // once, without a second of real waiting.
    SystemEnv env;
    int calls = 0;
    const auto start = BootClock::now();
    // The first reading is the start and later ones are 61 seconds on, so the request's default
    // limit has to be below that. The number of later readings does not matter.
    env.bootNow = [&] { return start + std::chrono::seconds(calls++ == 0 ? 0 : 61); };
    const ChildRun::Result result = ChildRun::run(shell("sleep 600"), env);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.status, 128 + 9);
}

TEST(ChildRun, OutputPastItsLimitEndsTheChild) {
    ChildRun::Request request = shell("while :; do echo yes; done");
    request.outputLimit = 1000;
    request.errorLimit = 10;
    const ChildRun::Result result = ChildRun::run(request, SystemEnv::host());
    EXPECT_TRUE(result.outputTooLarge);
    // Exactly the limit, even if the last read brought more: 250 lines of "yes" with their line
    // feeds.
    EXPECT_EQ(result.output.size(), 1000u);
}

TEST(ChildRun, ProgramsAreFoundOnlyInAbsoluteFolders) {
    TemporaryFolder folder;
    std::filesystem::create_directories(folder / "bin");
    std::filesystem::create_directories(folder / "plain");
    writeFile(folder / "bin" / "tool", "#!/bin/sh\n");
    ::chmod((folder / "bin" / "tool").c_str(), 0755);
    writeFile(folder / "plain" / "tool", "not executable");
    const std::string bin = (folder / "bin").string();
    const std::string plain = (folder / "plain").string();
    const std::pair<std::string, std::optional<std::filesystem::path>> cases[] = {
        {"", std::nullopt},
        {plain, std::nullopt},
        {":relative:" + plain + "::" + bin, folder / "bin" / "tool"},
        {bin + "/", folder / "bin" / "tool"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(ChildRun::findProgram("tool", path), expected) << path;
    // This file exists and could be run, but a name containing a slash is not searched for.
    EXPECT_EQ(ChildRun::findProgram("bin/tool", folder.path().string()), std::nullopt);
    EXPECT_EQ(ChildRun::findProgram("", bin), std::nullopt);
}

TEST(ChildRun, AMissingProgramIsUnavailable) {
    try {
        ChildRun::run({.executable = "/nonexistent/tool"}, SystemEnv::host());
        // Reached only if run returns, which would otherwise let the test pass unnoticed.
        ADD_FAILURE();
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(std::string(error.what()), "tool is missing at /nonexistent/tool.");
    }
}

}  // namespace ChildRunTests
}  // namespace auren
