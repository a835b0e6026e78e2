#include <gtest/gtest.h>

#include <time.h>

#include <memory>
#include <thread>
#include <vector>

#include "AurenMeeting/Live/Recorder/ContinuousSessionClock.hpp"
#include "AurenMeeting/Live/Recorder/ElapsedSessionClock.hpp"
#include "AurenMeeting/Live/Recorder/ManualSessionClock.hpp"

namespace auren {
namespace SessionClockTests {

// Host clocks a test moves by hand: `asleep` seconds pass on the continuous
// clock only, as while the computer sleeps.
struct FakeHost {
    double continuous = 5000;
    double absolute = 1000;

    void pass(double seconds) {
        continuous += seconds;
        absolute += seconds;
    }
    void sleep(double seconds) { continuous += seconds; }

    ContinuousSessionClock::HostClocks clocks() {
        return {[this] { return continuous; }, [this] { return absolute; }};
    }
};

TEST(ContinuousSessionClock, CountsFromTheCaptureOriginAndThroughSleep) {
    FakeHost host;
    const ContinuousSessionClock atNow(host.absolute, host.clocks());
    const ContinuousSessionClock twoSecondsAgo(host.absolute - 2, host.clocks());
    const ContinuousSessionClock inThreeSeconds(host.absolute + 3, host.clocks());
    EXPECT_EQ(atNow.now(), 0);
    EXPECT_EQ(twoSecondsAgo.now(), 2);
    EXPECT_EQ(inThreeSeconds.now(), -3);  // negative until the origin is reached

    host.pass(1.5);
    EXPECT_EQ(atNow.now(), 1.5);
    host.sleep(60);
    EXPECT_EQ(atNow.now(), 61.5);
    EXPECT_EQ(inThreeSeconds.now(), 58.5);
}

TEST(ContinuousSessionClock, PutsTheOriginOfTheLiveMonotonicClockOnTheBootClock) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const double monotonicNow = static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    const ContinuousSessionClock clock(monotonicNow - 2);
    // About two seconds: a clock mix-up (boot time read as monotonic time or
    // the reverse) is off by the time the machine has slept, or by the
    // whole uptime.
    const double now = clock.now();
    EXPECT_GE(now, 2);
    EXPECT_LT(now, 60);
}

TEST(ManualSessionClock, ReadsWhatWasSetOrAdded) {
    const auto clock = std::make_shared<ManualSessionClock>(0);
    const std::shared_ptr<SessionClock> shared = clock;
    EXPECT_EQ(shared->now(), 0);
    clock->advance(1.5);
    clock->advance(1.5);
    EXPECT_EQ(shared->now(), 3.0);
    clock->advance(-4);
    EXPECT_EQ(shared->now(), -1.0);
    clock->set(42);
    EXPECT_EQ(shared->now(), 42.0);
}

TEST(ManualSessionClock, AddsUpAdvancesFromManyThreads) {
    ManualSessionClock clock(0);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 1000; ++i) clock.advance(0.5);
        });
    }
    threads.clear();
    EXPECT_EQ(clock.now(), 2000.0);
}

TEST(ElapsedSessionClock, StartsAtZeroWhenMade) {
    const ElapsedSessionClock clock;
    const double first = clock.now();
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 60);
    EXPECT_GE(clock.now(), first);
}

}  // namespace SessionClockTests
}  // namespace auren
