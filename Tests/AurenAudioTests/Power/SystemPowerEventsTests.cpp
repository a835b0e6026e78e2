/*
 * Checks the base class's fallback for timed events: an implementation that supplies plain events
 * gets them back in the same order, each with age zero.
 */
#include "AurenAudio/Power/SystemPowerEvents.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace SystemPowerEventsTests {

// A substitute that supplies only the plain events.
class PlainEvents final : public SystemPowerEvents {
public:
    // Returns the same two events on every call. pendingTimedEvents is deliberately not
    // overridden, so the test reaches the inherited version.
    std::vector<PowerEvent> pendingEvents() override {
        return {PowerEvent::willSleep(4), PowerEvent::didWake()};
    }
    void allowPowerChange(std::int64_t) override {}
    bool isLidOpen() override { return true; }
    void observe() override {}
    void attach() override {}
    void detach() override {}
};

TEST(SystemPowerEvents, TimedEventsDefaultToTheEventsWithNoAge) {
    PlainEvents events;
    EXPECT_EQ(events.pendingTimedEvents(), (std::vector<TimedPowerEvent>{{PowerEvent::willSleep(4), 0.0},
                                                                         {PowerEvent::didWake(), 0.0}}));
}

}  // namespace SystemPowerEventsTests
}  // namespace auren
