/*
 * Runs a small probe program through the launcher and checks its output files, exit status and
 * list of running children. The exit callback is handed to a manual executor, so each test that
 * expects a status has to pump that executor until the callback has stored one. Only after that
 * are the status and the files compared.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "LaunchTestSupport.hpp"

namespace auren {
namespace MaintenanceLauncherTests {

using namespace testsupport;

TEST(MaintenanceLauncher, OneFileForBothStreamsStartsEmptyAndSharesItsDescriptor) {
    TemporaryFolder folder;
    // Old text is planted so that a launch that failed to empty the file would show up in the
    // final comparison.
    writeFile(folder / "output", "left over from before\n");
    const auto main = std::make_shared<ManualExecutor>();
    const auto launcher = MaintenanceLauncher::make(launchProbe(), main, WorkerPool::current().timer());
    std::optional<std::int32_t> status;
    launcher->run({"out:AAAA", "err:BB", "exit:3"}, folder / "output", folder / "output",
                  [&](std::int32_t code) { status = code; });
    ASSERT_TRUE(pumpUntil(*main, [&] { return status.has_value(); }));
    EXPECT_EQ(*status, 3);
    // Two separate opens would each write from offset 0, so "BB\n" would land on top of "AAAA\n"
    // and leave "BB\nA\n". A shared descriptor shares the offset and keeps both lines.
    EXPECT_EQ(readFile(folder / "output"), "AAAA\nBB\n");
}

TEST(MaintenanceLauncher, SeparateFilesAndAChildStoppedBySignal) {
    TemporaryFolder folder;
    const auto main = std::make_shared<ManualExecutor>();
    const auto launcher = MaintenanceLauncher::make(launchProbe(), main, WorkerPool::current().timer());
    std::optional<std::int32_t> status;
    std::vector<std::int32_t> runningAtExit;
    const auto pid = launcher->run({"out:to out", "err:to err", "touch:" + (folder / "ready").string(), "wait"},
                                   folder / "out", folder / "err", [&](std::int32_t code) {
                                       status = code;
                                       // Reading the list inside the callback shows that the pid
                                       // is already gone by the time the caller hears of the exit.
                                       runningAtExit = launcher->runningPIDs();
                                   });
    EXPECT_EQ(launcher->runningPIDs(), std::vector<std::int32_t>{pid});
    // The ready file comes after both outputs in the argument list, so waiting for it keeps the
    // signal from cutting the writes short.
    ASSERT_TRUE(waitForFile(folder / "ready"));
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(pumpUntil(*main, [&] { return status.has_value(); }));
    // A death by signal is reported the shell's way, as 128 plus the signal number: 128 + 15 for
    // SIGTERM.
    EXPECT_EQ(*status, 143);
    EXPECT_TRUE(runningAtExit.empty());
    EXPECT_EQ(readFile(folder / "out"), "to out\n");
    EXPECT_EQ(readFile(folder / "err"), "to err\n");
}

TEST(MaintenanceLauncher, AnEmptyArgumentListStartsTheToolBare) {
    const auto main = std::make_shared<ManualExecutor>();
    const auto launcher = MaintenanceLauncher::make(launchProbe(), main, WorkerPool::current().timer());
    LogCapture log;
    std::optional<std::int32_t> status;
    const auto pid = launcher->run({}, [&](std::int32_t code) { status = code; });
    ASSERT_TRUE(pumpUntil(*main, [&] { return status.has_value(); }));
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(log.messages("meeting"),
              std::vector<std::string>{"Maintenance command   started as pid " + std::to_string(pid)});
}

TEST(MaintenanceLauncher, AFailedSpawnIsThrownAndNothingIsWatched) {
    TemporaryFolder folder;
    const auto main = std::make_shared<ManualExecutor>();
    // The fresh folder holds no such program, so the spawn itself fails.
    const auto launcher = MaintenanceLauncher::make(folder / "murmel", main, WorkerPool::current().timer());
    bool called = false;
    EXPECT_THROW(launcher->run({"doctor"}, [&](std::int32_t) { called = true; }), AurenError);
    EXPECT_TRUE(launcher->runningPIDs().empty());
    // Draining the executor gives a wrongly queued callback its chance to run; without this the
    // check below would prove nothing.
    main->runUntilIdle();
    EXPECT_FALSE(called);
}

}  // namespace MaintenanceLauncherTests
}  // namespace auren
