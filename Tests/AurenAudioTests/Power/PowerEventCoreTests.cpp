/*
 * Drives the state machine behind sleep and wake handling with hand-made messages, without a bus.
 * A sleep arrives with a token and is either acknowledged at once through the callback or held
 * until allowPowerChange, detach or stop lets it go. Observing turns on recording, attaching turns
 * on recording and holding, and stop ends both for good. Recorded events wait in the core until
 * pendingTimedEvents takes them out, with their age worked out at that moment.
 */
#include "AurenAudio/Power/PowerEventCore.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace auren {
namespace PowerEventCoreTests {

// A core whose acknowledgements are written down.
struct CoreUnderTest {
    std::vector<std::int64_t> acknowledged;
    // The callback captures this, so a copy of the struct would still write to the original's
    // vector. The vector is declared before the core and therefore outlives it during destruction.
    PowerEventCore core{[this](std::int64_t token) { acknowledged.push_back(token); }};

    void willSleep(std::int64_t token) {
        core.receive(PowerMessage::systemWillSleep, token, PowerEventCore::continuousNanoseconds());
    }
    void didWake() { core.receive(PowerMessage::systemHasPoweredOn, 0, PowerEventCore::continuousNanoseconds()); }
    // Empties the core's queue as it reads, so a second call returns just what arrived in between.
    // Ages are dropped to allow exact comparison.
    std::vector<PowerEvent> pending() {
        std::vector<PowerEvent> events;
        for (const auto& timed : core.pendingTimedEvents()) events.push_back(timed.event);
        return events;
    }
};

TEST(PowerEventCore, EachStateRecordsHoldsOrAcknowledgesAsItsTableSays) {
    struct Case {
        std::string name;
        bool observe, attach, stop;
        bool recorded;  // both the sleep and the wake
        bool held;
    };
    // With observing alone, token 42 is recorded and also acknowledged immediately. Once attached
    // it is recorded and held, whether or not observe was called. After stop nothing is recorded,
    // yet the sleep is still acknowledged, since otherwise the system would be kept waiting.
    const std::vector<Case> cases = {
        {"neither", false, false, false, false, false},
        {"observing", true, false, false, true, false},
        {"attached", false, true, false, true, true},
        {"observing and attached", true, true, false, true, true},
        {"stopped after attaching", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoreUnderTest t;
        int told = 0;  // the listener hears of each event recorded, and of nothing else
        t.core.setListener([&] { ++told; });
        if (c.observe) t.core.observe();
        if (c.attach) t.core.attach();
        if (c.stop) t.core.stop();
        t.willSleep(42);
        t.didWake();
        EXPECT_EQ(told, c.recorded ? 2 : 0);
        // The wake has already been delivered here, so an empty list in the held cases also shows
        // that a wake does not acknowledge the sleep before it.
        EXPECT_EQ(t.acknowledged, c.held ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{42});
        const std::vector<PowerEvent> expected =
            c.recorded ? std::vector<PowerEvent>{PowerEvent::willSleep(42), PowerEvent::didWake()}
                       : std::vector<PowerEvent>{};
        EXPECT_EQ(t.pending(), expected);
    }
}

TEST(PowerEventCore, AHeldSleepIsAcknowledgedOnceWhenAllowed) {
    CoreUnderTest t;
    t.core.attach();
    t.willSleep(42);
    EXPECT_TRUE(t.acknowledged.empty());
    t.core.allowPowerChange(42);
    EXPECT_EQ(t.acknowledged, std::vector<std::int64_t>{42});
    t.core.allowPowerChange(42);  // already acknowledged
    t.core.allowPowerChange(5);   // never held
    EXPECT_EQ(t.acknowledged, std::vector<std::int64_t>{42});
}

TEST(PowerEventCore, DetachAcknowledgesHeldSleepsInOrderDropsEventsAndKeepsObserving) {
    CoreUnderTest t;
    t.core.observe();
    t.core.attach();
    t.willSleep(7);
    t.willSleep(3);
    t.core.detach();
    // Tokens 7 and 3 arrived in that order but come out as 3 and 7: detach goes by ascending
    // token, not by arrival.
    EXPECT_EQ(t.acknowledged, (std::vector<std::int64_t>{3, 7}));
    EXPECT_TRUE(t.pending().empty());
    t.core.allowPowerChange(7);  // cleared by detach
    EXPECT_EQ(t.acknowledged.size(), 2u);

    t.willSleep(9);  // still observing: recorded, acknowledged at once
    EXPECT_EQ(t.acknowledged.back(), 9);
    EXPECT_EQ(t.pending(), std::vector<PowerEvent>{PowerEvent::willSleep(9)});
}

TEST(PowerEventCore, StopAcknowledgesHeldSleepsAndObserveOrAttachChangeNothingAfterIt) {
    CoreUnderTest t;
    t.core.attach();
    t.willSleep(11);
    t.core.stop();
    EXPECT_EQ(t.acknowledged, std::vector<std::int64_t>{11});
    // Stop is final. If attach took effect again, token 12 would be held and the list would stay
    // at 11; instead it is acknowledged on arrival and not recorded.
    t.core.observe();
    t.core.attach();
    t.willSleep(12);
    t.didWake();
    EXPECT_EQ(t.acknowledged, (std::vector<std::int64_t>{11, 12}));
    EXPECT_TRUE(t.pending().empty());
    t.core.detach();  // works after stop too
}

TEST(PowerEventCore, PendingEventsAreTakenOnceWithTheirAgeOnTheBootClock) {
    CoreUnderTest t;
    t.core.observe();
    const std::uint64_t now = PowerEventCore::continuousNanoseconds();
    // The timestamp is supplied by the caller, so the test can place a sleep 2.5 s in the past and
    // a wake 60 s in the future without waiting.
    t.core.receive(PowerMessage::systemWillSleep, 1, now - 2'500'000'000u);
    t.core.receive(PowerMessage::systemHasPoweredOn, 0, now + 60'000'000'000u);  // later than the collection

    const auto first = t.core.pendingTimedEvents();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].event, PowerEvent::willSleep(1));
    // The age runs up to the collection, a little after now was read, so 2.5 is a lower bound. The
    // extra 60 s leaves room for a slow machine.
    EXPECT_GE(first[0].secondsAgo, 2.5);
    EXPECT_LT(first[0].secondsAgo, 2.5 + 60);
    EXPECT_EQ(first[1].event, PowerEvent::didWake());
    // An event stamped later than the collection gets age zero, not a negative or wrapped value.
    EXPECT_EQ(first[1].secondsAgo, 0.0);
    EXPECT_TRUE(t.core.pendingTimedEvents().empty());
}

TEST(PowerEventCore, AcknowledgesWithItsLockReleased) {
    // The acknowledgement calls back into the core, as a system answering on
    // the same thread could; a lock still held would deadlock here.
    std::shared_ptr<PowerEventCore> core;
    std::vector<std::size_t> seen;
    // The lambda refers to the outer pointer, which is still empty while the core is being
    // constructed; it may run only after the assignment. Capturing by reference also keeps the
    // core from owning itself.
    core = std::make_shared<PowerEventCore>([&](std::int64_t) {
        seen.push_back(core->pendingTimedEvents().size());
        core->attach();
    });
    core->observe();
    core->receive(PowerMessage::systemWillSleep, 1, PowerEventCore::continuousNanoseconds());
    core->allowPowerChange(1);  // not held: ignored
    core->receive(PowerMessage::systemWillSleep, 2, PowerEventCore::continuousNanoseconds());
    core->detach();
    // Sleep 1 is recorded before it is acknowledged, so the callback finds one event, takes it and
    // attaches. Sleep 2 is therefore held until detach, which drops the recorded events before
    // acknowledging, so the second callback finds none.
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 0}));
}

}  // namespace PowerEventCoreTests
}  // namespace auren
