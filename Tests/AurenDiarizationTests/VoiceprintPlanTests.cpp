/*
 * Checks the planning steps around voiceprints on plain numbers, with no audio. The first test
 * feeds the spans joined by one call into the next, which cuts them; the second turns pieces that
 * already carry a cluster into named segments in seconds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/Voiceprint/VoiceprintPlan.hpp"

namespace auren {
namespace VoiceprintPlanTests {

TEST(VoiceprintPlan, SpansAreJoinedAcrossShortGapsAndCutIntoPieces) {
    struct Case {
        std::string name;
        std::vector<SpeechSpan> spans;
        std::int64_t gap;
        std::vector<SpeechSpan> joined;
        std::vector<SpeechSpan> pieces;  // of 100 samples
    };
    // The expected piece count is the length over 100, rounded, and at least one: 149 samples stay
    // whole, 150 become two of 75.
    const std::vector<Case> cases{
        {"nothing", {}, 10, {}, {}},
        {"empty spans dropped", {{5, 5}, {9, 3}}, 10, {}, {}},
        {"a short span is one piece", {{0, 40}}, 10, {{0, 40}}, {{0, 40}}},
        {"just under one and a half pieces stays one", {{0, 149}}, 10, {{0, 149}}, {{0, 149}}},
        {"one and a half pieces make two", {{0, 150}}, 10, {{0, 150}}, {{0, 75}, {75, 150}}},
        {"equal pieces", {{10, 310}}, 10, {{10, 310}}, {{10, 110}, {110, 210}, {210, 310}}},
        {"a gap of exactly `gap` joins", {{0, 50}, {60, 100}}, 10, {{0, 100}}, {{0, 100}}},
        {"a longer gap does not", {{0, 50}, {61, 100}}, 10, {{0, 50}, {61, 100}}, {{0, 50}, {61, 100}}},
        {"out of order and overlapping", {{200, 260}, {0, 50}, {40, 70}}, 0, {{0, 70}, {200, 260}},
         {{0, 70}, {200, 260}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto joined = VoiceprintPlan::joined(test.spans, test.gap);
        EXPECT_EQ(joined, test.joined);
        // Cuts the spans just computed, so a wrong join can fail here too.
        EXPECT_EQ(VoiceprintPlan::pieces(joined, 100), test.pieces);
    }
}

TEST(VoiceprintPlan, LabelledPiecesBecomeNamedSegments) {
    const auto piece = [](std::int64_t start, std::int64_t end, std::optional<std::size_t> cluster, double quality) {
        return VoiceprintPiece{{start, end}, {}, cluster, quality};
    };
    // In seconds of a 16 kHz track: 0-1 and 1-2 (cluster 3), a gap of 0.05 s,
    // 2.05-3 (3), unlabelled 3-4, 4-5 (1), a gap of 0.5 s, 5.5-6 (3).
    const std::vector<VoiceprintPiece> pieces{
        piece(0, 16000, 3, 0.5),        piece(16000, 32000, 3, 1.5), piece(32800, 48000, 3, 0.4),
        piece(48000, 64000, std::nullopt, 0.9), piece(64000, 80000, 1, 0.7), piece(88000, 96000, 3, -0.2),
    };
    std::vector<std::string> names;
    // With 0.1 s allowed, the 0.05 s gap is bridged and the 0.5 s gap is not. The unlabelled piece
    // gives no segment.
    const auto segments = VoiceprintPlan::segments(pieces, 0.1, names);
    // Qualities are held to 0 ... 1 before they are averaged.
    EXPECT_EQ(segments, (std::vector<RawDiarizationSegment>{
                            {"S1", 0.0, 3.0, (0.5 + 1.0 + 0.4) / 3},
                            {"S2", 4.0, 5.0, 0.7},
                            {"S1", 5.5, 6.0, 0.0},
                        }));
    // Names are indexed by cluster and numbered by first appearance: cluster 3 speaks first and is
    // "S1", cluster 1 is "S2", and 0 and 2 stay empty.
    EXPECT_EQ(names, (std::vector<std::string>{"", "S2", "", "S1"}));
}

}  // namespace VoiceprintPlanTests
}  // namespace auren
