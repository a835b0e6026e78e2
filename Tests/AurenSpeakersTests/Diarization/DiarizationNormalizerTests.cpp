/*
 * Feeds raw diarizer segments through the normaliser and checks what comes out: unusable segments
 * dropped, cluster ids prefixed with the track, a fixed order, overlap counts and a summary per
 * cluster. Most tests reduce the result to rows of cluster, times and overlap count, so a table
 * states the expected list in full, order included.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AurenSpeakers/Diarization/DiarizationNormalizer.hpp"

namespace auren {
namespace DiarizationNormalizerTests {

DiarizerOutput output(std::vector<RawDiarizationSegment> segments) {
    DiarizerOutput result;
    result.segments = std::move(segments);
    return result;
}

// Leaves out the track and the optional fourth value of a raw segment, which the test of cluster
// ids compares on whole segments instead. Times are compared exactly, so normalising must not
// alter them.
struct Row {
    std::string clusterID;
    double start, end;
    std::int64_t overlapCount;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rows(const TrackDiarization& diarization) {
    std::vector<Row> list;
    for (const auto& s : diarization.segments) list.push_back({s.clusterID, s.start, s.end, s.overlapCount});
    return list;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in Row's namespace.
// Without it a failed comparison would print a Row as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.clusterID << " " << row.start << "-" << row.end << " x" << row.overlapCount;
}

TEST(DiarizationNormalizer, UnusableSegmentsAreLeftOut) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        std::string label;
        std::vector<RawDiarizationSegment> segments;
        std::vector<Row> kept;
    } cases[] = {
        {"empty output", {}, {}},
        {"50 ms", {{"a", 1.00, 1.05, std::nullopt}}, {{"mic:a", 1.00, 1.05, 0}}},
        {"49.9 ms", {{"a", 1.00, 1.0499, std::nullopt}}, {}},
        {"infinite end", {{"a", 1.0, inf, std::nullopt}}, {}},
        {"start not a number", {{"a", nan, 2.0, std::nullopt}}, {}},
        {"reversed", {{"a", 2.0, 1.0, std::nullopt}}, {}},
        {"only unusable ones",
         {{"a", 0, 0.01, std::nullopt}, {"b", -inf, 1, std::nullopt}, {"c", 3, nan, std::nullopt}},
         {}},
    };
    for (const auto& c : cases) {
        const auto result = DiarizationNormalizer::normalize(output(c.segments), "mic");
        EXPECT_EQ(result.track, "mic") << c.label;
        // An empty result still counts as diarized, which tells a track where nobody was found
        // from one that was skipped.
        EXPECT_EQ(result.policy, TrackPolicy::diarized()) << c.label;
        EXPECT_EQ(rows(result), c.kept) << c.label;
        // Comparing the two sizes works because no case here keeps more than one segment; two kept
        // segments of one cluster would give a single summary.
        EXPECT_EQ(result.clusters.size(), c.kept.size()) << c.label;
    }
}

TEST(DiarizationNormalizer, ClusterIDsNameTheTrackAndKeepTheRest) {
    const auto mic =
        DiarizationNormalizer::normalize(output({{" S1 ", 0, 1, 0.75}, {"S2", 2, 3, std::nullopt}}), "mic");
    const auto system = DiarizationNormalizer::normalize(output({{" S1 ", 0, 1, 0.75}}), "system");
    ASSERT_EQ(mic.segments.size(), 2u);
    // The spaces around S1 survive: the label is prefixed and not trimmed, so labels that differ
    // in spaces alone stay separate clusters.
    EXPECT_EQ(mic.segments[0], (DiarizationSegment{"mic", "mic: S1 ", 0, 1, 0, 0.75}));
    EXPECT_EQ(mic.segments[1], (DiarizationSegment{"mic", "mic:S2", 2, 3, 0, std::nullopt}));
    ASSERT_EQ(system.segments.size(), 1u);
    // The same label on another track gives another id, which keeps speakers of two tracks apart.
    EXPECT_EQ(system.segments[0].clusterID, "system: S1 ");
    EXPECT_EQ(system.clusters, (std::vector<ClusterSummary>{{"system: S1 ", "system", 1.0}}));
}

TEST(DiarizationNormalizer, OrdersByStartThenComposedClusterIDThenEnd) {
    const struct {
        std::string label;
        std::vector<RawDiarizationSegment> segments;
        std::vector<Row> ordered;
    } cases[] = {
        {"labels at one start",
         {{"b", 1, 2, std::nullopt}, {"a", 1, 3, std::nullopt}, {"c", 0, 9, std::nullopt}},
         {{"mic:c", 0, 9, 2}, {"mic:a", 1, 3, 2}, {"mic:b", 1, 2, 2}}},
        {"one cluster at one start",
         {{"a", 1, 3, std::nullopt}, {"a", 1, 2, std::nullopt}},
         {{"mic:a", 1, 2, 0}, {"mic:a", 1, 3, 0}}},
        // "é" written as e and a combining accent sorts as the composed
        // letter, after "f", though its bytes come before.
        {"composed order",
         {{"e\u0301", 1, 2, std::nullopt}, {"f", 1, 2, std::nullopt}},
         {{"mic:f", 1, 2, 1}, {"mic:e\u0301", 1, 2, 1}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows(DiarizationNormalizer::normalize(output(c.segments), "mic")), c.ordered) << c.label;
    }
}

TEST(DiarizationNormalizer, CountsOtherClustersSpeakingAtTheSameTime) {
    const struct {
        std::string label;
        std::vector<RawDiarizationSegment> segments;
        std::vector<Row> counted;
    } cases[] = {
        {"one long turn under three",
         {{"b", 8, 9, std::nullopt}, {"a", 0, 10, std::nullopt}, {"c", 5, 6, std::nullopt}, {"b", 2, 3, std::nullopt}},
         {{"mic:a", 0, 10, 2}, {"mic:b", 2, 3, 1}, {"mic:c", 5, 6, 1}, {"mic:b", 8, 9, 1}}},
        {"touching", {{"a", 0, 2, std::nullopt}, {"b", 2, 3, std::nullopt}}, {{"mic:a", 0, 2, 0}, {"mic:b", 2, 3, 0}}},
        {"within a nanosecond",
         {{"a", 0, 2, std::nullopt}, {"b", 2 - 5e-10, 3, std::nullopt}},
         {{"mic:a", 0, 2, 0}, {"mic:b", 2 - 5e-10, 3, 0}}},
        {"one cluster overlapping itself",
         {{"a", 0, 4, std::nullopt}, {"a", 3, 6, std::nullopt}},
         {{"mic:a", 0, 4, 0}, {"mic:a", 3, 6, 0}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows(DiarizationNormalizer::normalize(output(c.segments), "mic")), c.counted) << c.label;
    }
}

TEST(DiarizationNormalizer, SummarisesEachClusterByItsUnionOfSpeech) {
    const auto result = DiarizationNormalizer::normalize(
        output({{"b", 8, 9, std::nullopt}, {"a", 3, 6, std::nullopt}, {"a", 0, 4, std::nullopt},
                {"b", 9, 9.5, std::nullopt}, {"a", 10, 11, std::nullopt}}),
        "system");
    // For a, 0 to 4 and 3 to 6 join to 6 s, and 10 to 11 makes 7; adding the lengths would give 8.
    // The touching parts of b give 1 + 0.5. Cluster a is listed first though b leads the input.
    EXPECT_EQ(result.clusters, (std::vector<ClusterSummary>{{"system:a", "system", 7.0}, {"system:b", "system", 1.5}}));
}

}  // namespace DiarizationNormalizerTests
}  // namespace auren
