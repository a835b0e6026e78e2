#include "AurenAudio/Capture/AudioEnvironmentEvents.hpp"

#include <gtest/gtest.h>

#include "AurenCore/Base/Log.hpp"
#include "FakeCapturePlatform.hpp"
#include "Support/FakeLoginServices.hpp"
#include "Support/PrivateDBus.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace AudioEnvironmentEventsTests {

using testsupport::FakeLoginServices;
using testsupport::PrivateDBus;
using testsupport::PrivatePulseServer;
using Reasons = std::vector<std::string>;

// The reasons of the next poll that has any (at most 20 s of polls).
Reasons nextReasons(AudioEnvironmentEvents& events) {
    Reasons reasons;
    testsupport::waitUntil([&] {
        reasons = events.pendingReasons();
        return !reasons.empty();
    });
    return reasons;
}

TEST(AudioEnvironmentEvents, reportsDeviceChangesOncePerPoll) {
    PrivatePulseServer server;
    PrivateDBus bus;
    AudioEnvironmentEvents events(SystemBusConnector::at(bus.address()));
    EXPECT_EQ(events.pendingReasons(), Reasons{});

    server.loadNullSink("headphones");
    EXPECT_EQ(nextReasons(events), Reasons{"audioDevicesChanged"});

    server.loadSineSource("othermic", 880);
    server.setDefaultSource("othermic");
    EXPECT_EQ(nextReasons(events), Reasons{"audioDevicesChanged"});
}

TEST(AudioEnvironmentEvents, reportsTheScreenUnlocked) {
    PrivatePulseServer server;
    PrivateDBus bus;
    FakeLoginServices services(bus);
    AudioEnvironmentEvents events(SystemBusConnector::at(bus.address()));
    services.emitUnlock();
    EXPECT_EQ(nextReasons(events), Reasons{"screenUnlocked"});
    services.setLockedHint(true);
    services.setLockedHint(false);
    EXPECT_EQ(nextReasons(events), Reasons{"screenUnlocked"});
}

TEST(AudioEnvironmentEvents, stopDropsWhatIsPendingAndGathersNothingMore) {
    PrivatePulseServer server;
    PrivateDBus bus;
    FakeLoginServices services(bus);
    AudioEnvironmentEvents events(SystemBusConnector::at(bus.address()));
    server.loadNullSink("headphones");
    // Wait until the change is gathered, without taking it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        services.emitUnlock();
        const auto reasons = events.pendingReasons();
        return std::find(reasons.begin(), reasons.end(), "audioDevicesChanged") != reasons.end();
    }));
    server.loadNullSink("more");
    services.emitUnlock();
    events.stop();
    events.stop();
    EXPECT_EQ(events.pendingReasons(), Reasons{});
}

TEST(AudioEnvironmentEvents, keepsTheWatchesThatWorkWhenOthersCannot) {
    PrivateDBus bus;
    FakeLoginServices services(bus);
    testsupport::TemporaryFolder folder;
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
    LogCapture log;
    AudioEnvironmentEvents events(SystemBusConnector::at(bus.address()));
    ::unsetenv("PULSE_SERVER");
    EXPECT_EQ(log.messages("capture"),
              (Reasons{"Cannot watch the audio device list; waiting recordings retry on schedule",
                       "Cannot watch the default input device"}));
    services.emitUnlock();
    EXPECT_EQ(nextReasons(events), Reasons{"screenUnlocked"});
    events.stop();
}

TEST(AudioEnvironmentEvents, hearsNoUnlockWithoutASystemBus) {
    PrivatePulseServer server;
    std::optional<PrivateDBus> bus(std::in_place);
    const std::string address = bus->address();
    bus.reset();  // nobody listens there any more
    AudioEnvironmentEvents events(SystemBusConnector::at(address));
    server.loadNullSink("headphones");
    EXPECT_EQ(nextReasons(events), Reasons{"audioDevicesChanged"});
}

}  // namespace AudioEnvironmentEventsTests
}  // namespace auren
