/*
 * Checks the power reading that background jobs rely on, first as a bare function and then through
 * the whole jobs fixture. The first test moves the boot clock itself, so the age of a kept answer
 * is exact to the millisecond. The second hands the same kind of reader to the fixture and judges
 * the result by the command lines the tool receives. Every bus, service and reader is built inside
 * its own test or case, so no kept answer carries over.
 */
#include "AurenApp/BackgroundJobs/AppBackgroundJobs.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionQueue.hpp"
#include "BackgroundJobs/BackgroundJobsFixture.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"

// The jobs' power source over a private dbus-daemon with a fake UPower on
// it, as the app reads the system bus.

namespace auren {
namespace AppBackgroundJobsPowerTests {

using apptests::BackgroundJobsFixture;

// A boot clock the test moves by hand.
struct ManualBootClock {
    BootClock::time_point now = BootClock::now();
    SystemEnv env() {
        SystemEnv made;
        // The closure holds a pointer to this clock, so the clock must stay at its address while
        // the environment or a copy of it is in use. A later change to now is seen at the next
        // call.
        made.bootNow = [this] { return now; };
        return made;
    }
};

TEST(AppBackgroundJobsPower, UPowersAnswerIsReadAgainOnlyAfterFiveSecondsOfTheBootClock) {
    testsupport::PrivateDBus bus;
    testsupport::FakeLoginServices services(bus);
    ManualBootClock clock;
    const SystemEnv env = clock.env();
    services.setOnBattery(true);
    const auto power = AppBackgroundJobParts::powerSource(env, SystemBusConnector::at(bus.address()));
    // This first reading starts the five seconds that the steps below count from.
    EXPECT_EQ(power(), PowerSource::Kind::battery);

    services.setOnBattery(false);
    // 4999 ms still gives the old answer and one more makes 5000, so the limit itself already
    // counts as expired.
    clock.now += std::chrono::milliseconds(4999);
    EXPECT_EQ(power(), PowerSource::Kind::battery) << "read again before 5 s";
    clock.now += std::chrono::milliseconds(1);
    EXPECT_EQ(power(), PowerSource::Kind::ac);

    // The bus going away gives unknown at the next reading, never a crash.
    bus.kill();
    // The last reading was at 5000 ms; without this step the kept answer would still be ac.
    clock.now += std::chrono::seconds(5);
    EXPECT_EQ(power(), PowerSource::Kind::unknown);
}

TEST(AppBackgroundJobsPower, OnBatteryAnAutomaticFinalTranscriptWaitsAndOnMainsOrUnknownItRuns) {
    struct Case {
        const char* name;
        std::optional<bool> onBattery;  // none: no UPower on the bus
        bool runs;
    };
    const std::vector<Case> cases{
        {"on battery", true, false},
        {"on mains", false, true},
        {"no UPower", std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::PrivateDBus bus;
        // Declared after the bus so that it is destroyed first, and left empty when the case wants
        // no UPower.
        std::optional<testsupport::FakeLoginServices> services;
        if (c.onBattery) {
            services.emplace(bus);
            services->setOnBattery(*c.onBattery);
        }
        BackgroundJobsFixture f(AppBackgroundJobParts::powerSource(testsupport::testEnv(),
                                                                   SystemBusConnector::at(bus.address())));
        const SessionSummary meeting = f.session("m");
        ASSERT_TRUE(f.queueFinalTranscript(meeting));
        f.base.tool.put("session.hold", "");
        f.side->setUpBackgroundJobs();
        // An empty optional compares unequal to true, so a missing UPower is expected to count as
        // not on battery.
        EXPECT_EQ(f.side->meetingSummaryConditions().onBattery, c.onBattery == true);
        if (c.runs) {
            ASSERT_TRUE(f.runUntil([&] { return !f.base.tool.calls("session deep-transcribe").empty(); }));
            EXPECT_EQ(f.base.tool.calls("session deep-transcribe").front().find("--force"), std::string::npos);
            continue;
        }
        // That nothing ran can be checked only once the scans begun by the set-up are over;
        // earlier, an empty list could just mean that nothing had started yet.
        ASSERT_TRUE(f.runUntil([&] { return f.side->echo()->scanned() && !f.side->summaries()->jobs->scanning(); }));
        f.base.harness.main->runUntilIdle();
        EXPECT_TRUE(f.base.tool.calls("session deep-transcribe").empty());
        // Asked for by the user, it runs on battery too.
        f.side->runDeepTranscriptionNow(meeting);
        ASSERT_TRUE(f.runUntil([&] { return !f.base.tool.calls("session deep-transcribe").empty(); }));
        EXPECT_NE(f.base.tool.calls("session deep-transcribe").front().find("--force"), std::string::npos);
    }
}

}  // namespace AppBackgroundJobsPowerTests
}  // namespace auren
