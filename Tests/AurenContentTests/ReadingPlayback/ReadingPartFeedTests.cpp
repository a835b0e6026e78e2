/*
 * Feeds made parts into a ReadingPartFeed by hand and checks what it counts as playable, when it
 * is complete and when its listener is called. No part file is written, since the feed is given
 * only paths and durations.
 */
#include "AurenContent/ReadingPlayback/ReadingPartFeed.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace auren {
namespace ReadingPartFeedTests {

using End = ReadingPartFeed::End;

// The index counts from 0 and the file name from 1: index 0 gives part1.caf.
ReadingMadePart madePart(std::int64_t index, std::int64_t total, double duration = 1.0, double silence = 0.0) {
    return ReadingMadePart{index, total, "/parts/part" + std::to_string(index + 1) + ".caf", duration, silence};
}

TEST(ReadingPartFeed, EmptyFeedHasNothingToPlay) {
    const ReadingPartFeed feed;
    EXPECT_EQ(feed.madeInOrder(), 0);
    EXPECT_EQ(feed.madeDuration(), 0.0);
    EXPECT_FALSE(feed.isComplete());
    EXPECT_FALSE(feed.total().has_value());
}

TEST(ReadingPartFeed, PartsAddedOutOfOrderCountFromTheFirstGapFreeRun) {
    ReadingPartFeed feed;
    int changes = 0;
    feed.onChange = [&] { ++changes; };
    // The last part comes first. It is held and announced, but not counted while indexes 0 and 1
    // are missing.
    feed.add(madePart(2, 3, 4.0, 0.25));
    feed.add(madePart(0, 3, 2.0, 0.0));
    EXPECT_EQ(feed.madeInOrder(), 1);
    EXPECT_DOUBLE_EQ(feed.madeDuration(), 2.0);
    EXPECT_FALSE(feed.isComplete());

    feed.add(madePart(1, 3, 3.0, 0.5));
    EXPECT_EQ(feed.madeInOrder(), 3);
    // Each part counts its sound and its silence: 2 + 0, 3 + 0.5 and 4 + 0.25 make 9.75.
    EXPECT_DOUBLE_EQ(feed.madeDuration(), 2.0 + 3.5 + 4.25);
    EXPECT_TRUE(feed.isComplete());
    EXPECT_EQ(changes, 3);

    feed.finish(End::finished());
    EXPECT_TRUE(feed.isComplete());
    EXPECT_DOUBLE_EQ(feed.madeDuration(), 9.75);
    EXPECT_EQ(changes, 4);
}

TEST(ReadingPartFeed, IgnoredOffersChangeNothingAndCallNoListener) {
    struct Case {
        std::string name;
        ReadingMadePart offer;
        bool finishFirst = false;
    };
    const ReadingMadePart first = madePart(0, 2, 2.0);
    // Same index and path with another duration, so the held part can be told from the offered
    // one.
    ReadingMadePart other = first;
    other.duration = 9.0;
    const std::vector<Case> cases{
        {"the same part again", first},
        {"another part for a held index", other},
        {"another total", madePart(1, 5)},
        {"after the end", madePart(1, 2), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ReadingPartFeed feed;
        feed.add(first);
        if (testCase.finishFirst) feed.finish(End::stopped());
        // The listener is set after the setup, so the first add and the finish are not counted.
        int changes = 0;
        feed.onChange = [&] { ++changes; };
        feed.add(testCase.offer);
        EXPECT_EQ(changes, 0);
        ASSERT_EQ(feed.parts().size(), 1U);
        EXPECT_EQ(feed.parts().at(0), first);
        EXPECT_EQ(feed.total(), 2);
    }
}

TEST(ReadingPartFeed, FirstEndWinsAndAnEarlyEndLeavesTheTotalUnknown) {
    ReadingPartFeed feed;
    int changes = 0;
    feed.onChange = [&] { ++changes; };
    feed.finish(End::failed("The voice stopped."));
    feed.finish(End::finished());
    // The second finish neither replaces the failure nor calls the listener, which is why one
    // change is expected.
    EXPECT_EQ(feed.end(), End::failed("The voice stopped."));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(feed.total().has_value());
    EXPECT_FALSE(feed.isComplete());
}

TEST(ReadingPartFeed, ListenerMayRemoveItselfWhileItRuns) {
    ReadingPartFeed feed;
    int calls = 0;
    feed.onChange = [&] {
        ++calls;
        // This empties the function that is running, so the count is raised before it and nothing
        // captured is used after it.
        feed.onChange = nullptr;
    };
    feed.add(madePart(0, 1));
    feed.add(madePart(1, 1));
    EXPECT_EQ(calls, 1);
}

}  // namespace ReadingPartFeedTests
}  // namespace auren
