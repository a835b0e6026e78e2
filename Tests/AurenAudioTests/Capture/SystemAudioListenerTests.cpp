/*
 * Counts the calls a SystemAudioListener makes while a private sound server's devices and defaults
 * are changed. Calls arrive on their own time, so the counters are atomic and a test waits for a
 * count to be reached before comparing it exactly. Each selector must react to its own kind of
 * change and to no other, survive a server restart, and fall silent once remove() has returned.
 */
#include "AurenAudio/Capture/SystemAudioListener.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FakeCapturePlatform.hpp"
#include "Support/PrivatePulseServer.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SystemAudioListenerTests {

using testsupport::PrivatePulseServer;

TEST(SystemAudioListener, hearsDevicesComingAndGoingButNotTheirOtherChanges) {
    PrivatePulseServer server;
    std::atomic<int> calls{0};
    SystemAudioListener listener(SystemAudioListener::Selector::devices, "ca.tavaro.auren.devices", [&] { ++calls; });
    ASSERT_TRUE(listener.installed());

    // Volume and mute change before the sink is loaded, so a call for either would add to the two
    // expected below.
    server.pactl({"set-source-volume", "sinemic", "50%"});
    server.pactl({"set-sink-mute", "speakers", "1"});
    const auto module = server.loadNullSink("headphones");  // a sink and its monitor source
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls >= 2; }));
    EXPECT_EQ(calls, 2);

    server.unloadModule(module);
    // Unloading takes away both the sink and its monitor, which brings two more calls: 2 + 2 = 4.
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls >= 4; }));

    listener.remove();
    // Removing a second time must be harmless.
    listener.remove();
    const int before = calls;
    server.loadNullSink("later");
    // One more exchange with the server after the load, so a call for the new sink has a chance to
    // show before the comparison.
    server.pactl({"list", "short", "sinks"});
    EXPECT_EQ(calls, before);
}

TEST(SystemAudioListener, hearsOnlyRealChangesOfTheDefaultInput) {
    PrivatePulseServer server;
    // Loaded before the listener exists, so its arrival is not among the changes being heard.
    server.loadSineSource("othermic", 880);
    std::atomic<int> calls{0};
    SystemAudioListener listener(SystemAudioListener::Selector::defaultInput, "ca.tavaro.auren.default-input",
                                 [&] { ++calls; });
    ASSERT_TRUE(listener.installed());

    server.setDefaultSource("othermic");
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls >= 1; }));
    server.setDefaultSource("othermic");  // the same again
    server.loadNullSink("headphones");
    server.setDefaultSink("headphones");  // the server changes, its default input does not
    // The second real change comes last: with the steps since the first one ignored, the count
    // goes from 1 to exactly 2.
    server.setDefaultSource("sinemic");
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls >= 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(SystemAudioListener, hearsOnlyRealChangesOfTheDefaultOutput) {
    PrivatePulseServer server;
    server.loadNullSink("headphones");
    server.loadSineSource("othermic", 880);
    std::atomic<int> calls{0};
    SystemAudioListener listener(SystemAudioListener::Selector::defaultOutput, "ca.tavaro.auren.default-output",
                                 [&] { ++calls; });
    ASSERT_TRUE(listener.installed());

    server.setDefaultSink("headphones");
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls >= 1; }));
    server.setDefaultSink("headphones");
    server.setDefaultSource("othermic");  // the server changes, its default output does not
    // The default output went to headphones and now to speakers, two changes and two calls.
    // Setting headphones again and switching the input add none.
    server.setDefaultSink("speakers");
    ASSERT_TRUE(testsupport::waitUntil([&] { return calls >= 2; }));
    EXPECT_EQ(calls, 2);
}

// A sound server that crashed and came back: the watch connects again, says
// once that things may have changed meanwhile, and hears later changes.
TEST(SystemAudioListener, watchesAgainOnceTheSoundServerIsBack) {
    PrivatePulseServer server;
    std::atomic<int> devices{0};
    std::atomic<int> defaults{0};
    SystemAudioListener deviceListener(SystemAudioListener::Selector::devices, "ca.tavaro.auren.devices",
                                       [&] { ++devices; });
    SystemAudioListener inputListener(SystemAudioListener::Selector::defaultInput, "ca.tavaro.auren.default-input",
                                      [&] { ++defaults; });
    ASSERT_TRUE(deviceListener.installed() && inputListener.installed());
    server.loadSineSource("othermic", 880);
    server.setDefaultSource("othermic");
    // Both listeners have to catch up before the restart, so that later rises can be put down to
    // the reconnection.
    ASSERT_TRUE(testsupport::waitUntil([&] { return devices >= 2 && defaults >= 1; }));
    const int devicesBefore = devices;

    server.restart();  // back with its own default input: another one than last seen
    // The device listener calls whatever the devices are now. The input listener calls because
    // othermic was the last default it saw, which takes its count from 1 to 2.
    ASSERT_TRUE(testsupport::waitUntil([&] { return devices > devicesBefore && defaults >= 2; }));
    EXPECT_TRUE(deviceListener.installed());
    // Counted afresh after the reconnection, so the waits below are met only by changes made from
    // here on.
    const int devicesBack = devices;
    const int defaultsBack = defaults;
    server.loadSineSource("usbmic", 660);
    ASSERT_TRUE(testsupport::waitUntil([&] { return devices >= devicesBack + 2; }));
    server.setDefaultSource("usbmic");
    ASSERT_TRUE(testsupport::waitUntil([&] { return defaults > defaultsBack; }));

    // Removed while it may be connecting again: no call after remove() returns.
    server.restart();
    deviceListener.remove();
    inputListener.remove();
    // Read after both removals: a call that came before them is allowed, a later one is not.
    const int devicesAtRemove = devices;
    const int defaultsAtRemove = defaults;
    server.loadNullSink("later");
    server.setDefaultSource("sinemic");
    server.pactl({"list", "short", "sinks"});
    // Three times the first retry delay, so a reconnection still pending would have run and shown
    // up as a call.
    std::this_thread::sleep_for(SystemAudioListener::firstRetry * 3);
    EXPECT_EQ(devices, devicesAtRemove);
    EXPECT_EQ(defaults, defaultsAtRemove);
}

TEST(SystemAudioListener, isNotInstalledWithoutASoundServer) {
    testsupport::TemporaryFolder folder;
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "none").string()).c_str(), 1);
    // Built while PULSE_SERVER names a socket that does not exist in the fresh folder. The failed
    // connection is reported through installed(), not by an exception.
    SystemAudioListener listener(SystemAudioListener::Selector::devices, "ca.tavaro.auren.devices", [] {});
    ::unsetenv("PULSE_SERVER");
    EXPECT_FALSE(listener.installed());
    listener.remove();  // does nothing
}

}  // namespace SystemAudioListenerTests
}  // namespace auren
