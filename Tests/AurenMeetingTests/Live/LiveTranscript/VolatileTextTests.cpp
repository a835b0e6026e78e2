#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Live/LiveTranscript/VolatileText.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace VolatileTextTests {

using testsupport::segment;

std::vector<std::string> ids(const std::vector<TranscriptSegment>& segments) {
    std::vector<std::string> result;
    for (const auto& s : segments) result.push_back(s.id);
    return result;
}

TEST(VolatileText, AVolatileSegmentReplacesWhatItOverlapsAndKeepsWhatItTouches) {
    VolatileText text;
    EXPECT_TRUE(text.addVolatile(segment("b", 2, 3), 1));
    EXPECT_TRUE(text.addVolatile(segment("a", 0, 1), 1));
    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"a", "b"}));

    // Ends exactly where "b" starts: touching, both stay.
    EXPECT_TRUE(text.addVolatile(segment("c", 1, 2), 1));
    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"a", "c", "b"}));

    // Same start as "b" but no length: still replaces it.
    EXPECT_TRUE(text.addVolatile(segment("d", 2, 2), 2));
    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"a", "c", "d"}));

    // Overlapping "a" and "c" at once.
    EXPECT_TRUE(text.addVolatile(segment("e", 0.5, 1.5), 2));
    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"e", "d"}));

    // The very same entry again changes nothing.
    EXPECT_FALSE(text.addVolatile(segment("e", 0.5, 1.5), 2));
    // The same segment from another session is a change.
    EXPECT_TRUE(text.addVolatile(segment("e", 0.5, 1.5), 3));
}

TEST(VolatileText, ConfirmedEntriesStayVisibleUntilTheirFinalIsJournaled) {
    VolatileText text;
    text.addVolatile(segment("v1", 0, 1), 1);
    text.addVolatile(segment("v2", 1, 2), 1);
    text.addVolatile(segment("v3", 5, 6), 1);

    text.final(segment("F", 0.2, 1.8));
    EXPECT_EQ(text.entries.size(), 1u);
    ASSERT_EQ(text.confirmed.count("F"), 1u);
    EXPECT_EQ(text.confirmed.at("F").size(), 2u);
    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"v1", "v2", "v3"}));

    // The session ends: its open entry goes, the confirmed ones stay.
    EXPECT_TRUE(text.endSession(1));
    EXPECT_FALSE(text.endSession(1));
    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"v1", "v2"}));

    EXPECT_TRUE(text.journaled("F"));
    EXPECT_TRUE(text.segments().empty());
}

TEST(VolatileText, AFinalThatOverlapsNothingLeavesNoConfirmedKey) {
    VolatileText text;
    text.addVolatile(segment("v1", 0, 1), 1);

    text.final(segment("F", 1, 2));

    EXPECT_TRUE(text.confirmed.empty());
    EXPECT_FALSE(text.journaled("F"));
    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"v1"}));
}

TEST(VolatileText, EndSessionRemovesOnlyThatSessionsEntries) {
    VolatileText text;
    text.addVolatile(segment("old", 0, 1), 1);
    text.addVolatile(segment("new", 2, 3), 2);

    EXPECT_TRUE(text.endSession(1));

    EXPECT_EQ(ids(text.segments()), (std::vector<std::string>{"new"}));
    EXPECT_FALSE(text.endSession(7));
}

}  // namespace VolatileTextTests
}  // namespace auren
