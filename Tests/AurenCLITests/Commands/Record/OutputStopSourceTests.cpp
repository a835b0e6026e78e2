#include "AurenCLI/Commands/Record/OutputStopSource.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "AurenMeeting/Live/Control/ManualStopSource.hpp"

namespace auren {
namespace OutputStopSourceTests {

// The recorder's wake-up reaches the source it wraps: a stop there wakes the
// run loop at once, not on its next tick. A failed output stops too, and is
// seen when the loop asks.
TEST(OutputStopSource, AStopOfTheWrappedSourceCallsTheListenerAndAFailedOutputStops) {
    const auto wrapped = std::make_shared<ManualStopSource>();
    std::atomic<bool> failed{false};
    OutputStopSource source(wrapped, [&failed] { return failed.load(); });
    int woken = 0;
    source.setStopListener([&woken] { ++woken; });
    EXPECT_FALSE(source.shouldStop());
    wrapped->requestStop();
    EXPECT_EQ(woken, 1);
    EXPECT_TRUE(source.shouldStop());
    source.setStopListener(nullptr);
    wrapped->requestStop();
    EXPECT_EQ(woken, 1);

    OutputStopSource quiet(std::make_shared<ManualStopSource>(), [&failed] { return failed.load(); });
    failed = true;
    EXPECT_TRUE(quiet.shouldStop());
}

}  // namespace OutputStopSourceTests
}  // namespace auren
