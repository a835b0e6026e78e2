#include "AurenSpeech/Pocketsphinx/DecoderTimeline.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace DecoderTimelineTests {

TEST(DecoderTimeline, PlacesStreamPositionsOnTheSessionTimeline) {
    DecoderTimeline timeline(100);
    timeline.append(5.0, 100);    // 5...6 s
    timeline.append(6.0, 100);    // follows on: 6...7 s
    timeline.append(10.0, 50);    // after a gap: 10...10.5 s
    timeline.append(10.499, 50);  // within half a sample of following on
    timeline.append(10.9, 10);    // a little back in time: anchored where it says

    EXPECT_EQ(timeline.position(), 310);
    const std::pair<std::int64_t, double> cases[] = {
        {0, 5.0}, {150, 6.5}, {199, 6.99}, {200, 10.0}, {250, 10.5}, {299, 10.99}, {300, 10.9}, {310, 11.0},
    };
    for (const auto& [sample, time] : cases) EXPECT_DOUBLE_EQ(timeline.time(sample), time) << sample;

    timeline.forgetBefore(260);
    EXPECT_DOUBLE_EQ(timeline.time(260), 10.6);
    EXPECT_DOUBLE_EQ(timeline.time(305), 10.95);
}

TEST(DecoderTimeline, BeforeAnyAudioTimeCountsFromZero) {
    DecoderTimeline timeline(16000);
    EXPECT_EQ(timeline.time(16000), 1.0);
    timeline.append(3.0, 0);  // nothing fed
    EXPECT_EQ(timeline.position(), 0);
}

}  // namespace DecoderTimelineTests
}  // namespace auren
