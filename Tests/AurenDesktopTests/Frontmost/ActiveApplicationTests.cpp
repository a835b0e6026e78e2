/*
 * Runs ActiveApplication against the fixture's X display, with ClientWindow objects posing as
 * windows of other processes by the pid they carry. Changes are posted to ChangeLog's manual
 * executor, so the callback runs only when the test thread pumps it. That separates a change that
 * is queued from one that is delivered, which the stop test depends on. Each log is declared
 * before its watcher and so is destroyed after it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenDesktop/Frontmost/ActiveApplication.hpp"
#include "DesktopClients.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ActiveApplicationTests {

using desktoptests::ClientWindow;
using Application = ActiveApplication::Application;

// The pid given to the watcher as its own, so a window carrying it must cause no change. It has to
// differ from the pids the tests use for other applications (5001 and 5002).
constexpr pid_t overlayPid = 5999;

struct ChangeLog {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    std::vector<Application> changes;

    // The callback holds a pointer to this log, so the log must not move or be destroyed while the
    // watcher can still deliver.
    std::unique_ptr<ActiveApplication> watch() {
        return std::make_unique<ActiveApplication>(ActiveApplication::Request{
            .onChange = [this](const Application& app) { changes.push_back(app); },
            .executor = executor,
            .env = testsupport::testEnv(),
            .display = desktoptests::fixtureDisplay(),
            .ownPid = overlayPid,
        });
    }

    // Returns at `count` or more, so it does not rule out extra changes; the tests compare the
    // whole list for that.
    bool waitForCount(std::size_t count) {
        return testsupport::waitUntil([&] {
            executor->runUntilIdle();
            return changes.size() >= count;
        });
    }
};

TEST(ActiveApplicationTests, EachOtherProcessMadeActiveIsOneChangeAndOwnOrSameProcessWindowsAreNone) {
    ChangeLog log;
    auto watch = log.watch();
    ASSERT_TRUE(watch->start());
    ClientWindow alpha("Alpha", 5001);
    ASSERT_TRUE(log.waitForCount(1));
    ClientWindow beta("Beta", 5002);
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(ActiveApplication::current(desktoptests::fixtureDisplay()), (Application{5002, "Beta"}));
    // The app's own overlay and another window of the active process.
    ClientWindow overlay("Murmel", overlayPid);
    ClientWindow betaAgain("Beta", 5002);
    // Serves as a marker: had the overlay or the second Beta window been reported, its entry would
    // stand before this Alpha in the list and the comparison would fail.
    alpha.activate();
    ASSERT_TRUE(log.waitForCount(3));
    log.executor->runUntilIdle();
    const std::vector<Application> expected{{5001, "Alpha"}, {5002, "Beta"}, {5001, "Alpha"}};
    EXPECT_EQ(log.changes, expected);
}

TEST(ActiveApplicationTests, NothingIsDeliveredAfterStop) {
    ChangeLog log;
    auto watch = log.watch();
    ASSERT_TRUE(watch->start());
    ClientWindow alpha("Alpha", 5001);
    // Checks the queue without pumping it, so the change is still undelivered when stop() runs.
    // Pumping afterwards shows that stop() also silences work already posted.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.executor->pendingCount() > 0; }));
    watch->stop();
    log.executor->runUntilIdle();
    EXPECT_TRUE(log.changes.empty());
}

TEST(ActiveApplicationTests, NoDisplayStartsNothing) {
    ChangeLog log;
    auto watch = std::make_unique<ActiveApplication>(ActiveApplication::Request{
        .onChange = {}, .executor = log.executor, .env = testsupport::testEnv(), .display = ""});
    EXPECT_FALSE(watch->start());
    EXPECT_FALSE(ActiveApplication::current(""));
}

}  // namespace ActiveApplicationTests
}  // namespace auren
