/*
 * Checks that a track name is matched exactly, with the other names tried here falling back to
 * room, while parsing a stored condition has no such fallback.
 */
#include <gtest/gtest.h>

#include "AurenCore/People/RecordingCondition.hpp"

namespace auren {
namespace RecordingConditionTests {

TEST(RecordingCondition, OnlyTheSystemTrackIsACall) {
    EXPECT_EQ(recordingCondition("system"), RecordingCondition::call);
    for (const char* track : {"mic", "System", "mic+system", ""}) EXPECT_EQ(recordingCondition(track), RecordingCondition::room) << track;
    EXPECT_EQ(fromRawValue<RecordingCondition>("call"), RecordingCondition::call);
    EXPECT_FALSE(fromRawValue<RecordingCondition>("Room"));
}

}  // namespace RecordingConditionTests
}  // namespace auren
