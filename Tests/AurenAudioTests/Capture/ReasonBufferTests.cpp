/*
 * Checks that a ReasonBuffer drops repeated reasons, keeps the order of first arrival, is emptied
 * by take() and gathers nothing once closed.
 */
#include "AurenAudio/Capture/ReasonBuffer.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace ReasonBufferTests {

using Reasons = std::vector<std::string>;

TEST(ReasonBuffer, keepsEachReasonOnceInOrderOfFirstArrivalUntilTaken) {
    ReasonBuffer buffer;
    for (int i = 0; i < 5; ++i) buffer.add("audioDevicesChanged");
    buffer.add("audioDevicesChanged");
    EXPECT_EQ(buffer.take(), Reasons{"audioDevicesChanged"});
    EXPECT_EQ(buffer.take(), Reasons{});

    // Taking also forgot what had been seen, so audioDevicesChanged counts as new again here.
    buffer.add("screenUnlocked");
    buffer.add("audioDevicesChanged");
    buffer.add("screenUnlocked");
    EXPECT_EQ(buffer.take(), (Reasons{"screenUnlocked", "audioDevicesChanged"}));
}

TEST(ReasonBuffer, gathersNothingOnceClosed) {
    ReasonBuffer buffer;
    buffer.add("screenUnlocked");
    buffer.close();
    buffer.add("audioDevicesChanged");
    // Closing also discards screenUnlocked, which was added before it.
    EXPECT_EQ(buffer.take(), Reasons{});
}

}  // namespace ReasonBufferTests
}  // namespace auren
