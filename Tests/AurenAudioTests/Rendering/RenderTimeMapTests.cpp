#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "AurenAudio/Rendering/RenderTimeMap.hpp"

namespace auren {
namespace RenderTimeMapTests {

// 0-30 s of rendered time is session 0-30; after 5 s of kept silence,
// rendered 35-65 is session 100-130.
const std::vector<RenderSpan> twoSpans{{0, 0, 30}, {35, 100, 30}};

TEST(RenderTimeMap, SessionTimeMapsInsideSpansAndSnapsOutsideThem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(RenderTimeMap::sessionTime(12.5, twoSpans), 12.5);
    EXPECT_EQ(RenderTimeMap::sessionTime(40, twoSpans), 105);
    EXPECT_EQ(RenderTimeMap::sessionTime(30, twoSpans), 30);     // a span's end is inside it
    EXPECT_EQ(RenderTimeMap::sessionTime(31, twoSpans), 30);     // in kept silence, nearer the end
    EXPECT_EQ(RenderTimeMap::sessionTime(34, twoSpans), 100);    // nearer the next start
    EXPECT_EQ(RenderTimeMap::sessionTime(32.5, twoSpans), 30);   // halfway: the earlier boundary
    EXPECT_EQ(RenderTimeMap::sessionTime(80, twoSpans), 130);    // after the last span
    EXPECT_EQ(RenderTimeMap::sessionTime(-3, {{5, 70, 10}}), 70);  // before the first
    EXPECT_TRUE(std::isnan(RenderTimeMap::sessionTime(nan, twoSpans)));
    EXPECT_EQ(RenderTimeMap::sessionTime(31, {}), 31);
}

TEST(RenderTimeMap, PiecesAreTheSessionStretchesARenderedStretchCovers) {
    using Pieces = std::vector<std::pair<double, double>>;
    EXPECT_EQ(RenderTimeMap::pieces(10, 20, twoSpans), (Pieces{{10, 20}}));
    EXPECT_EQ(RenderTimeMap::pieces(25, 40, twoSpans), (Pieces{{25, 30}, {100, 105}}));
    EXPECT_EQ(RenderTimeMap::pieces(31, 34, twoSpans), Pieces{});
    EXPECT_EQ(RenderTimeMap::pieces(20, 20, twoSpans), Pieces{});
    EXPECT_EQ(RenderTimeMap::pieces(20, 10, twoSpans), Pieces{});
    EXPECT_EQ(RenderTimeMap::pieces(0, std::numeric_limits<double>::infinity(), twoSpans), Pieces{});
    EXPECT_EQ(RenderTimeMap::pieces(30 - 1e-10, 31, twoSpans), Pieces{});  // touches a span by less than a nanosecond
}

TEST(RenderTimeMap, MapMovesDiarizationToSessionTime) {
    DiarizerOutput output;
    output.segments = {{"A", 25, 40, 0.75}, {"B", 31, 34, std::nullopt}, {"C", 50, 55, std::nullopt}};
    output.windows = {{"A", 28, 36, FloatVector{}}};
    output.centroids["A"] = FloatVector{};
    output.processingSeconds = 2.5;

    const DiarizerOutput mapped = RenderTimeMap::map(output, twoSpans);
    EXPECT_EQ(mapped.segments, (std::vector<RawDiarizationSegment>{
                                   {"A", 25, 30, 0.75}, {"A", 100, 105, 0.75}, {"C", 115, 120, std::nullopt}}));
    EXPECT_EQ(mapped.windows, (std::vector<EmbeddingWindow>{{"A", 28, 30, FloatVector{}}, {"A", 100, 101, FloatVector{}}}));
    EXPECT_EQ(mapped.centroids, output.centroids);
    EXPECT_EQ(mapped.processingSeconds, 2.5);

    EXPECT_EQ(RenderTimeMap::map(output, {}), output);
}

}  // namespace RenderTimeMapTests
}  // namespace auren
