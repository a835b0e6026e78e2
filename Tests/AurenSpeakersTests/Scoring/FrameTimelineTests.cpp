#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "AurenSpeakers/Scoring/DiarizationScoring.hpp"
#include "AurenSpeakers/Scoring/FrameTimeline.hpp"

namespace auren {
namespace FrameTimelineTests {

using Frames = std::vector<std::int64_t>;

// The frames an interval covers, read back from a timeline of it alone.
Frames coveredFrames(double start, double end) {
    const FrameTimeline timeline({{"A", start, end}}, {}, 0);
    Frames frames;
    std::int64_t at = FrameTimeline::frame(start);
    for (const auto& piece : timeline.pieces)
        for (std::int64_t k = 0; k < piece.frames; ++k) frames.push_back(at + k);
    return frames;
}

Frames frameRange(std::int64_t first, std::int64_t end) {
    Frames frames;
    for (std::int64_t k = first; k < end; ++k) frames.push_back(k);
    return frames;
}

TEST(FrameTimeline, IntervalsCoverTheFramesWhoseCentreTheyHold) {
    struct Case {
        double start, end;
        Frames frames;
    };
    const std::vector<Case> cases{
        {0, 0.004, {}},
        {0, 0.01, {0}},
        {0.004, 0.016, {0, 1}},
        {0.006, 0.014, {}},
        {0.125, 0.375, frameRange(12, 37)},  // a centre on the start counts, one on the end does not
        {-0.02, 0, {-2, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(coveredFrames(c.start, c.end), c.frames) << c.start << "-" << c.end;
    EXPECT_EQ(FrameTimeline::frame(1e12), 100'000'000'000);
    EXPECT_EQ(FrameTimeline::frame(-1e12), -100'000'000'000);
}

TEST(FrameTimeline, CollarFrames) {
    struct Case {
        double at, collar;
        std::pair<std::int64_t, std::int64_t> frames;
    };
    const std::vector<Case> cases{
        {10.0, 0.25, {975, 1025}},
        {0, 0.25, {-25, 25}},
        {1.0, 0.5, {50, 150}},
        {0.125, 0.125, {0, 25}},  // centres 0.005 to 0.245 s lie within 0.125 s of 0.125 s
        {10.0, 0, {0, 0}},
        {10.0, -0.25, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameTimeline::collarFrames(c.at, c.collar), c.frames) << c.at << " " << c.collar;
}

TEST(FrameTimeline, PiecesAndSharedFrames) {
    const FrameTimeline timeline({{"B", 10, 20}, {"A", 0, 10}, {"A", 15, 16}}, {{"y", 5, 12}, {"x", 0, 20}}, 0.25);
    EXPECT_EQ(timeline.referenceNames, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(timeline.hypothesisNames, (std::vector<std::string>{"x", "y"}));
    using P = FrameTimeline::Piece;
    const std::vector<P> expected{
        P{{0}, {0}, 475},      // 0.25-5 s (0-0.25 s is collar)
        P{{0}, {0, 1}, 475},   // 5-9.75 s
        P{{1}, {0, 1}, 175},   // 10.25-12 s
        P{{1}, {0}, 275},      // 12-14.75 s
        P{{0, 1}, {0}, 50},    // 15.25-15.75 s
        P{{1}, {0}, 350},      // 16.25-19.75 s
    };
    EXPECT_EQ(timeline.pieces, expected);
    EXPECT_EQ(timeline.shared, (std::vector<std::vector<std::int64_t>>{{1000, 475}, {850, 175}}));
}

TEST(FrameTimeline, Hungarian) {
    using Matrix = std::vector<std::vector<std::int64_t>>;
    struct Case {
        std::string name;
        Matrix cost;
        std::vector<std::size_t> columns;
    };
    const std::vector<Case> cases{
        {"empty", {}, {}},
        {"one by one", {{7}}, {0}},
        {"greedy would be worse", {{-10, -9}, {-8, 0}}, {1, 0}},
        {"three by three", {{4, 1, 3}, {2, 0, 5}, {3, 2, 2}}, {1, 0, 2}},
        {"fewer rows than columns", {{5, 1, 9, 0}, {1, 7, 8, 9}}, {3, 0}},
        {"ties go to the lowest column", {{-3, -3, -3}}, {0}},
        {"ties between rows", {{0, 0}, {0, 0}}, {0, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(FrameTimeline::hungarian(c.cost), c.columns) << c.name;
}

TEST(FrameTimeline, PairingIsGreedyBeyondTwentySpeakers) {
    // A shares 10 s with x and 9 s with y, B 8 s with x: the best pairing is A-y, B-x.
    std::vector<LabelledInterval> reference{{"A", 0, 19}, {"B", 19, 27}};
    std::vector<LabelledInterval> hypothesis{{"x", 0, 10}, {"y", 10, 19}, {"x", 19, 27}};
    EXPECT_EQ(FrameTimeline(reference, hypothesis, 0).optimalMapping(), (std::map<std::size_t, std::size_t>{{0, 1}, {1, 0}}));
    // Twenty more hypothesis speakers elsewhere make 22: greedy takes A-x first and leaves B without a partner.
    for (int i = 0; i < 20; ++i) hypothesis.push_back({"h" + std::to_string(100 + i), 100.0 + i, 100.5 + i});
    const FrameTimeline wide(reference, hypothesis, 0);
    EXPECT_EQ(wide.optimalMapping(), (std::map<std::size_t, std::size_t>{{0, 20}}));  // "x" sorts after "h1.."
    EXPECT_EQ(DiarizationScoring::der(reference, hypothesis, 0).mapping, (std::map<std::string, std::string>{{"A", "x"}}));

    // Equal shared time: lower reference index first, then lower hypothesis index.
    std::vector<LabelledInterval> tiedReference{{"A", 0, 10}, {"B", 0, 10}};
    std::vector<LabelledInterval> tiedHypothesis{{"x", 0, 10}, {"y", 0, 10}};
    for (int i = 0; i < 20; ++i) tiedHypothesis.push_back({"z" + std::to_string(100 + i), 100.0 + i, 100.5 + i});
    EXPECT_EQ(DiarizationScoring::der(tiedReference, tiedHypothesis, 0).mapping,
              (std::map<std::string, std::string>{{"A", "x"}, {"B", "y"}}));
}

TEST(FrameTimeline, NamesSortByCodePointsOfTheComposedForm) {
    // "e" + U+0301 composes to U+00E9, which sorts after "z"; "Z" sorts before "a".
    const FrameTimeline timeline({{"z", 0, 1}, {"e\u0301", 1, 2}, {"a", 2, 3}, {"Z", 3, 4}}, {}, 0);
    EXPECT_EQ(timeline.referenceNames, (std::vector<std::string>{"Z", "a", "z", "e\u0301"}));
}

}  // namespace FrameTimelineTests
}  // namespace auren
