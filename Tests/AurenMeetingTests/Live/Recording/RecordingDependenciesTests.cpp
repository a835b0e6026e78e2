/*
 * Checks what a recording gets from its default dependencies: the power assertion taken over the
 * system bus, and the values left when a set is made from services alone. The first test talks to
 * fake login services on a private bus, then tries an address with no bus behind it. The second
 * reads the defaults one by one.
 */
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Live/Recording/Recorder.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace RecordingDependenciesTests {

using testsupport::FakeLoginServices;
using Inhibitors = std::vector<FakeLoginServices::Inhibitor>;

TEST(RecordingDependencies, TheLivePowerAssertionIsAnIdleInhibitorOrNoneWithoutABus) {
    {
        testsupport::PrivateDBus bus;
        FakeLoginServices services(bus);
        const auto assertion =
            RecordingDependencies::livePowerAssertion(Recorder::assertionName, SystemBusConnector::at(bus.address()));
        ASSERT_TRUE(assertion);
        EXPECT_EQ(services.inhibitors(), (Inhibitors{{"idle", "Murmel", "Murmel meeting recording", "block"}}));
        assertion->release();
        EXPECT_TRUE(services.inhibitors().empty());
    }
    // The folder is new, so no socket exists at "no-bus" in it. The missing bus must give an empty
    // handle and one log line, not an exception; the capture has to stand before the call to see
    // that line.
    testsupport::TemporaryFolder folder;
    LogCapture log;
    const auto none = RecordingDependencies::livePowerAssertion(
        Recorder::assertionName, SystemBusConnector::at("unix:path=" + (folder.path() / "no-bus").string()));
    EXPECT_FALSE(none);
    const auto lines = log.messages("power");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("No idle-sleep assertion: ", 0), 0u) << lines[0];
}

TEST(RecordingDependencies, WithoutAClockFactoryTheClockCountsFromItsMaking) {
    const auto d = RecordingDependencies::make({.services = {WorkerPool::current(), testsupport::testEnv()}});
    const auto clock = d.makeClock(123456.0);  // the origin is ignored
    const double now = clock->now();
    // The upper bound leaves room for a slow machine, yet a reading that started from the given
    // 123456 would fail it.
    EXPECT_GE(now, 0.0);
    EXPECT_LT(now, 60.0);
    EXPECT_FALSE(d.exitStatusWait);
    EXPECT_FALSE(d.statusObserver);
    EXPECT_FALSE(d.statusWrite);
    EXPECT_EQ(d.defaultLocale(), "en-CA");
    EXPECT_TRUE(d.makeDisplayAssertion("x") == nullptr);
    const auto wall = std::chrono::system_clock::now();
    EXPECT_LT(std::chrono::abs(d.now() - wall), std::chrono::minutes(1));  // the wall clock
    EXPECT_FALSE(d.makeStartingClock);
}

}  // namespace RecordingDependenciesTests
}  // namespace auren
