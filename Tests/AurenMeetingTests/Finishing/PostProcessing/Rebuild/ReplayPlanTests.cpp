/*
 * Checks which stretch of each track's audio is replayed after the transcript's coverage ends, and
 * how progress is computed. For a track in the coverage table, the largest chunk end is compared
 * with the coverage end. If the audio runs past it by more than the slack, the plan starts two
 * seconds before the coverage end and lasts until that largest chunk end.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Rebuild/ReplayPlan.hpp"

namespace auren {
namespace ReplayPlanTests {

// The ID joins track and start, so chunks of one track need different starts to get different IDs.
AudioChunkRecord chunk(const std::string& track, double start, double end) {
    AudioChunkRecord record;
    record.id = track + std::to_string(start);
    record.track = track;
    record.relativePath = "audio/" + track + "/" + record.id + ".caf";
    record.start = start;
    record.end = end;
    return record;
}

SessionManifest manifestWith(std::vector<AudioChunkRecord> chunks) {
    SessionManifest manifest;
    manifest.chunks = std::move(chunks);
    return manifest;
}

TEST(ReplayPlan, ReplaysOnlyAudioRunningPastTheSlackFromTwoSecondsBefore) {
    struct Case {
        const char* name;
        std::vector<AudioChunkRecord> chunks;
        std::map<std::string, double> coverageEnd;
        std::vector<ReplayPlan> expected;
    };
    // A plan reads {track, from, seconds}. Coverage to 10 with audio to 10.06 gives from = 10 - 2
    // = 8 and seconds = 10.06 - 8 = 2.06. With coverage to 1.5 the subtraction would give -0.5, so
    // from is held at 0.
    const std::vector<Case> cases{
        {"ending 0.05 s past the coverage end is covered", {chunk("mic", 0, 10.05)}, {{"mic", 10}}, {}},
        {"ending 0.06 s past it is replayed from 2 s before",
         {chunk("mic", 0, 10.06)},
         {{"mic", 10}},
         {{"mic", 8, 2.06}}},
        {"the largest chunk end counts, not the last listed",
         {chunk("mic", 5, 20), chunk("mic", 0, 5)},
         {{"mic", 10}},
         {{"mic", 8, 12}}},
        {"a coverage end of 1.5 s replays from 0", {chunk("mic", 0, 3)}, {{"mic", 1.5}}, {{"mic", 0, 3}}},
        {"a track without chunks gets none", {chunk("mic", 0, 3)}, {{"mic", 0}, {"system", 0}}, {{"mic", 0, 3}}},
        {"chunks of tracks outside the table are not planned", {chunk("screen", 0, 3)}, {{"mic", 0}}, {}},
        {"tracks in ascending order, one plan each",
         {chunk("system", 0, 90), chunk("mic", 0, 30), chunk("mic", 30, 40)},
         {{"system", 0}, {"mic", 35}},
         {{"mic", 33, 7}, {"system", 0, 90}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plans = ReplayPlan::plans(manifestWith(c.chunks), c.coverageEnd);
        // Stops on a mismatch, because the loop uses the positions of plans to index expected.
        ASSERT_EQ(plans.size(), c.expected.size());
        for (std::size_t i = 0; i < plans.size(); ++i) {
            EXPECT_EQ(plans[i].track, c.expected[i].track);
            EXPECT_DOUBLE_EQ(plans[i].from, c.expected[i].from);
            // The length comes from a subtraction, so rounding may move it slightly off the
            // literal.
            EXPECT_NEAR(plans[i].seconds, c.expected[i].seconds, 1e-9);
        }
    }
}

TEST(ReplayPlan, ProgressIsTheDoneShareAtMostOne) {
    struct Case {
        double done;
        double total;
        double expected;
    };
    // 130 of 120 is capped at 1. A total of zero or less counts as complete, which also keeps 0 /
    // 0 from giving NaN.
    for (const auto& c : std::vector<Case>{{30, 120, 0.25}, {120, 120, 1}, {130, 120, 1}, {0, 0, 1}, {5, -1, 1}}) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        EXPECT_DOUBLE_EQ(ReplayPlan::progress(c.done, c.total), c.expected);
    }
}

}  // namespace ReplayPlanTests
}  // namespace auren
