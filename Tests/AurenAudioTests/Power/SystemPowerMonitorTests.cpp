/*
 * Runs the whole monitor against fake logind and UPower services on a private bus. The monitor
 * holds a logind delay lock in advance; a sleep signal becomes an event, and letting go of the
 * lock is the acknowledgement that allows the sleep to proceed. A wake signal makes it take a new
 * lock, so the number of delay locks shows which sleeps are held. The remaining tests take away
 * the bus, the services or the permission, and expect the monitor to go on with the lid counted as
 * open.
 */
#include "AurenAudio/Power/SystemPowerMonitor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"

namespace auren {
namespace SystemPowerMonitorTests {

using testsupport::FakeLoginServices;
using Inhibitors = std::vector<FakeLoginServices::Inhibitor>;

// A private bus with fake logind and UPower, and a monitor watching it.
struct PowerFixture {
    // The services are built on this bus, so it must be declared first; it is then also destroyed
    // last.
    testsupport::PrivateDBus bus;
    FakeLoginServices services{bus};

    // The null second member leaves lidState unset, so the lid is read from UPower. Each monitor
    // connects by address and does not share the fake's connection.
    SystemPowerMonitorDependencies dependencies() const {
        return SystemPowerMonitorDependencies{SystemBusConnector::at(bus.address()), nullptr};
    }

    std::size_t delayLocks() { return services.inhibitors("delay").size(); }
    // Signals reach the monitor asynchronously, so a lock count that follows a signal has to be
    // waited for. The count must match exactly, which makes waiting for 0 meaningful too.
    bool waitForDelayLocks(std::size_t count) {
        return services.waitForInhibitors([&](const Inhibitors& list) {
            return std::count_if(list.begin(), list.end(), [](auto& i) { return i.mode == "delay"; }) ==
                   static_cast<std::ptrdiff_t>(count);
        });
    }
};

// Collects events from the monitor until `count` have arrived (20 s at most).
std::vector<PowerEvent> collect(SystemPowerMonitor& monitor, std::size_t count) {
    std::vector<PowerEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
        for (const auto& event : monitor.pendingEvents()) events.push_back(event);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return events;
}

TEST(SystemPowerMonitor, HoldsALogindDelayLockForTheNextSleep) {
    PowerFixture f;
    LogCapture log;
    SystemPowerMonitor monitor(f.dependencies());
    EXPECT_EQ(f.services.inhibitors(),
              (Inhibitors{{"sleep", "Murmel", "Closing the recording before the system sleeps", "delay"}}));
    EXPECT_EQ(log.messages("power"), std::vector<std::string>{"Watching for system sleep and wake"});
}

TEST(SystemPowerMonitor, AnAttachedSleepIsHeldUntilAllowedAndAcknowledgedOnce) {
    PowerFixture f;
    SystemPowerMonitor monitor(f.dependencies());
    monitor.attach();

    f.services.emitPrepareForSleep(true);
    const auto sleep = collect(monitor, 1);
    ASSERT_EQ(sleep.size(), 1u);
    ASSERT_EQ(sleep[0].kind, PowerEvent::Kind::willSleep);
    EXPECT_EQ(f.delayLocks(), 1u);  // held back

    monitor.allowPowerChange(sleep[0].token);
    // Read without waiting: the lock must already be gone when allowPowerChange returns.
    EXPECT_EQ(f.delayLocks(), 0u);  // the sleep may go on

    f.services.emitPrepareForSleep(false);
    EXPECT_EQ(collect(monitor, 1), std::vector<PowerEvent>{PowerEvent::didWake()});
    ASSERT_TRUE(f.waitForDelayLocks(1));  // taken again for the next sleep

    // Allowing the same sleep again must not let go of the new lock.
    monitor.allowPowerChange(sleep[0].token);
    EXPECT_EQ(f.delayLocks(), 1u);

    // The next sleep has a token of its own.
    f.services.emitPrepareForSleep(true);
    const auto next = collect(monitor, 1);
    ASSERT_EQ(next.size(), 1u);
    // Distinct tokens are what make a late or repeated allow harmless: the old token matches no
    // held sleep, so the new lock stays.
    EXPECT_NE(next[0].token, sleep[0].token);
    monitor.allowPowerChange(next[0].token);
    EXPECT_EQ(f.delayLocks(), 0u);
}

TEST(SystemPowerMonitor, UnattachedSleepsAreAcknowledgedAtOnceAndRecordedOnlyWhenObserving) {
    for (const bool observing : {false, true}) {
        SCOPED_TRACE(observing ? "observing" : "neither observing nor attached");
        PowerFixture f;
        SystemPowerMonitor monitor(f.dependencies());
        if (observing) monitor.observe();
        f.services.emitPrepareForSleep(true);
        // The wait also orders the test. Once the lock is gone the sleep has been handled, so an
        // empty event list means it was not recorded, not that it has yet to arrive.
        ASSERT_TRUE(f.waitForDelayLocks(0));  // acknowledged without being allowed
        const auto events = monitor.pendingEvents();
        EXPECT_EQ(events.size(), observing ? 1u : 0u);
    }
}

TEST(SystemPowerMonitor, DetachLetsHeldSleepsGoAndDropsCollectedEvents) {
    PowerFixture f;
    SystemPowerMonitor monitor(f.dependencies());
    monitor.attach();
    f.services.emitPrepareForSleep(true);
    ASSERT_EQ(collect(monitor, 1).size(), 1u);  // held: the sleep's lock stays
    f.services.emitPrepareForSleep(false);
    ASSERT_TRUE(f.waitForDelayLocks(2));  // the wake was heard: a new lock beside the held one

    // Two locks exist at this point, one for the sleep still held and one taken at the wake.
    // Detach must give up the first and keep the second, or the next sleep would come without a
    // delay.
    monitor.detach();
    EXPECT_EQ(f.delayLocks(), 1u);  // only the lock for the next sleep
    EXPECT_TRUE(monitor.pendingEvents().empty());

    f.services.emitPrepareForSleep(true);  // no longer held
    ASSERT_TRUE(f.waitForDelayLocks(0));
}

TEST(SystemPowerMonitor, StopLetsAHeldSleepGoAndEndsTheWatch) {
    PowerFixture f;
    SystemPowerMonitor monitor(f.dependencies());
    monitor.attach();
    f.services.emitPrepareForSleep(true);
    ASSERT_EQ(collect(monitor, 1).size(), 1u);
    EXPECT_EQ(f.delayLocks(), 1u);

    monitor.stop();
    EXPECT_EQ(f.delayLocks(), 0u);
    f.services.setLidIsClosed(true);
    // UPower now reports a closed lid, but a stopped monitor no longer asks and answers open.
    EXPECT_TRUE(monitor.isLidOpen());
    monitor.observe();
    monitor.attach();
    // The wake comes first because that is the signal that would normally bring a new lock; after
    // stop it must not.
    f.services.emitPrepareForSleep(false);
    f.services.emitPrepareForSleep(true);
    EXPECT_TRUE(monitor.pendingEvents().empty());
    EXPECT_EQ(f.delayLocks(), 0u);
    // Stopping twice is allowed.
    monitor.stop();
}

TEST(SystemPowerMonitor, ReadsTheLidFromUPowerUnlessToldOtherwise) {
    PowerFixture f;
    SystemPowerMonitor monitor(f.dependencies());
    EXPECT_TRUE(monitor.isLidOpen());
    // The lid is changed between calls to show that each answer reflects the current property, not
    // a value remembered from construction.
    f.services.setLidIsClosed(true);
    EXPECT_FALSE(monitor.isLidOpen());
    f.services.setLidIsClosed(false);
    EXPECT_TRUE(monitor.isLidOpen());

    auto dependencies = f.dependencies();
    // UPower reports an open lid at this point, so the answer false can come only from the
    // supplied function, which takes precedence.
    dependencies.lidState = [] { return false; };
    SystemPowerMonitor overridden(dependencies);
    EXPECT_FALSE(overridden.isLidOpen());
}

TEST(SystemPowerMonitor, WithoutUPowerTheLidCountsAsOpen) {
    testsupport::PrivateDBus bus;  // no services at all
    LogCapture log;
    // Connecting works here, but a call to logind finds no owner for its name. sd-bus reports that
    // as EHOSTUNREACH, 113 on Linux, hence the -113 in the log.
    SystemPowerMonitor monitor(SystemPowerMonitorDependencies{SystemBusConnector::at(bus.address()), nullptr});
    EXPECT_TRUE(monitor.isLidOpen());
    // Nor is logind there to hand out a delay lock (the bus knows no such
    // service): said once, and the watch goes on.
    EXPECT_EQ(log.messages("power"),
              (std::vector<std::string>{"Cannot delay system sleep (logind error -113)",
                                        "Watching for system sleep and wake"}));
}

TEST(SystemPowerMonitor, WithoutASystemBusKnowsNothingAndSaysSoOnce) {
    testsupport::TemporaryFolder folder;
    LogCapture log;
    SystemPowerMonitor monitor(SystemPowerMonitorDependencies{
        SystemBusConnector::at("unix:path=" + (folder / "no-bus").string()), nullptr});
    // Every call must be harmless without a connection, including allowing a token that was never
    // issued.
    monitor.observe();
    monitor.attach();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(monitor.isLidOpen());
    EXPECT_TRUE(monitor.pendingTimedEvents().empty());
    monitor.allowPowerChange(1);
    monitor.detach();
    monitor.stop();
    // The single line comes from construction. The three lid queries and the calls around them add
    // none, so polling cannot flood the log.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].level, LogLevel::error);
    EXPECT_EQ(log.lines()[0].message, "Cannot watch for system sleep (no system bus: No such file or directory)");
}

TEST(SystemPowerMonitor, ABusThatGoesAwayLeavesTheLidOpenAndStopsCleanly) {
    PowerFixture f;
    SystemPowerMonitor monitor(f.dependencies());
    monitor.attach();
    // A closed lid is read first so that the open answer after the bus is killed can be told apart
    // from a remembered value.
    f.services.setLidIsClosed(true);
    EXPECT_FALSE(monitor.isLidOpen());
    f.bus.kill();
    EXPECT_TRUE(monitor.isLidOpen());
    EXPECT_TRUE(monitor.pendingEvents().empty());
    monitor.stop();
}

TEST(SystemPowerMonitor, ARefusedDelayLockIsLoggedAndSleepsAreStillReported) {
    PowerFixture f;
    // Set before the monitor exists, because the first delay lock is requested during
    // construction.
    f.services.failInhibit("org.freedesktop.DBus.Error.AccessDenied");
    LogCapture log;
    SystemPowerMonitor monitor(f.dependencies());
    EXPECT_EQ(log.messages("power"), (std::vector<std::string>{"Cannot delay system sleep (logind error -13)",
                                                               "Watching for system sleep and wake"}));
    monitor.attach();
    f.services.emitPrepareForSleep(true);
    const auto events = collect(monitor, 1);
    ASSERT_EQ(events.size(), 1u);
    // There is no lock behind this sleep, so allowing it has nothing to let go of and must simply
    // pass.
    monitor.allowPowerChange(events[0].token);

    f.services.failInhibit("");
    // The wake is what prompts another request, so one refusal does not leave later sleeps without
    // a delay lock.
    f.services.emitPrepareForSleep(false);
    ASSERT_TRUE(f.waitForDelayLocks(1));  // taken once logind lets it
}

}  // namespace SystemPowerMonitorTests
}  // namespace auren
