/*
 * Checks how TurnEmbeddings::compute gives speaker turns a voice vector made from embedding
 * windows. The windows come in a map keyed by cluster, and a turn draws on those under its own
 * clusterID. Each window is weighted by the seconds it shares with the turn, and the mean is
 * scaled to unit length. Turns that cannot get a vector are left out of the result, so callers
 * must match by turnID and not by position.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Voices/TurnEmbeddings.hpp"
#include "AurenSpeakers/Voices/VectorMath.hpp"

namespace auren {
namespace TurnEmbeddingsTests {

// Defaults describe a turn that qualifies on all but length, so a row states only what it changes.
SpeakerTurn turn(std::string id, double start, double end, std::optional<std::string> cluster = "mic:A",
                 bool overlap = false) {
    SpeakerTurn t;
    t.id = std::move(id);
    t.track = "mic";
    t.start = start;
    t.end = end;
    // Copied here and moved on the next line. In the other order clusterID would be read from a
    // moved-from string.
    t.clusterID = cluster;
    t.speakerID = std::move(cluster);
    t.overlap = overlap;
    return t;
}

// The cluster is fixed to mic:A, which is why the mic:B window further down is built by hand.
EmbeddingWindow window(double start, double end, std::vector<float> vector) {
    return EmbeddingWindow{"mic:A", start, end, FloatVector{std::move(vector)}};
}

std::vector<std::string> embeddedIDs(const std::vector<TurnEmbedding>& embeddings) {
    std::vector<std::string> ids;
    for (const auto& e : embeddings) ids.push_back(e.turnID);
    return ids;
}

// A turn needs at least 2 s, no overlap flag and a cluster that has windows.
TEST(TurnEmbeddings, OnlyLongSingleClusterTurnsAreEmbedded) {
    // One window spans all the turns below, so a missing embedding can only come from the turn or
    // its cluster.
    const std::map<std::string, std::vector<EmbeddingWindow>> windows{{"mic:A", {window(0, 100, {1, 0})}}};
    struct Case {
        std::string name;
        SpeakerTurn turn;
        bool embedded;
    };
    const std::vector<Case> cases{
        {"exactly 2 s", turn("t", 10, 12), true},
        {"1.9 s", turn("t", 10, 11.9), false},
        {"overlapped", turn("t", 10, 13, "mic:A", true), false},
        {"no cluster", turn("t", 10, 13, std::nullopt), false},
        {"cluster without windows", turn("t", 10, 13, "mic:B"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TurnEmbeddings::compute({c.turn}, windows).size(), c.embedded ? 1u : 0u) << c.name;
    }
    EXPECT_TRUE(TurnEmbeddings::compute({turn("t", 10, 13)}, {}).empty());
}

// The turn runs from 10 to 14 s. In the last row 2 s of [1, 0] and 2 s of [-1, 0] cancel to a zero
// mean, which has no direction to scale, so no embedding results.
TEST(TurnEmbeddings, WindowsCountByTheirOverlapWithTheTurn) {
    const SpeakerTurn t = turn("T1", 10, 14);
    struct Case {
        std::string name;
        std::vector<EmbeddingWindow> windows;
        std::optional<std::vector<float>> expected;  // nothing: no embedding
    };
    const std::vector<Case> cases{
        // Touching at 10.0 adds nothing; the window inside decides alone.
        {"touching at one instant", {window(8, 10, {0, 1}), window(11, 12, {1, 0})}, std::vector<float>{1, 0}},
        {"only touching", {window(8, 10, {0, 1}), window(14, 15, {0, 1})}, std::nullopt},
        // Begun 50 s before the turn, found beyond the short windows before it.
        {"long window begun before",
         {window(-40, 11, {0, 1}), window(1, 2, {1, 0}), window(3, 4, {1, 0})},
         std::vector<float>{0, 1}},
        // 1 s of [3, 0] and 3 s of [0, 1]: mean [0.75, 0.75], unit length.
        {"weighted by overlap", {window(10, 11, {3, 0}), window(11, 14, {0, 1})},
         std::vector<float>{static_cast<float>(1 / std::sqrt(2.0)), static_cast<float>(1 / std::sqrt(2.0))}},
        {"reversed and not finite ignored",
         {window(12, 11, {0, 1}), window(std::numeric_limits<double>::quiet_NaN(), 13, {0, 1}),
          window(10, 12, {5, 0})},
         std::vector<float>{1, 0}},
        {"zero mean", {window(10, 12, {1, 0}), window(12, 14, {-1, 0})}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto result = TurnEmbeddings::compute({t}, {{"mic:A", c.windows}});
        // An empty result has no first element, so the checks below must be skipped.
        if (!c.expected) {
            EXPECT_TRUE(result.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(result.size(), 1u) << c.name;
        EXPECT_EQ(result[0].turnID, "T1") << c.name;
        // This is the length of the turn, not the time its windows cover: the row with a single
        // window inside covers 1 s and still expects 4.
        EXPECT_EQ(result[0].speechSeconds, 4.0) << c.name;
        ASSERT_EQ(result[0].vector.values.size(), c.expected->size()) << c.name;
        for (std::size_t i = 0; i < c.expected->size(); ++i) {
            EXPECT_NEAR(result[0].vector.values[i], (*c.expected)[i], 1e-6) << c.name;
        }
        EXPECT_NEAR(*VectorMath::norm(result[0].vector.values), 1.0, 1e-6) << c.name;
    }
}

TEST(TurnEmbeddings, KeepsTurnOrderAndLeavesOutTurnsItCannotEmbed) {
    // The mic:A windows are out of time order on purpose of the check: T1 needs the second and T4
    // the first. The clusters also differ in vector length, 2 and 3, which is fine because they
    // are never averaged together.
    const std::map<std::string, std::vector<EmbeddingWindow>> windows{
        {"mic:A", {window(20, 30, {0, 2}), window(0, 5, {2, 0})}},
        {"mic:B", {EmbeddingWindow{"mic:B", 5, 9, FloatVector{{0, 0, 3}}}}}};
    const auto result =
        TurnEmbeddings::compute({turn("T1", 0, 3), turn("T2", 5, 8, "mic:B"), turn("T3", 10, 13), turn("T4", 21, 25)},
                                windows);
    // T3 (10-13 s) falls between the mic:A windows at 0-5 and 20-30 s and is left out. The others
    // keep the order of the input.
    EXPECT_EQ(embeddedIDs(result), (std::vector<std::string>{"T1", "T2", "T4"}));
    EXPECT_EQ(result[1].vector.values, (std::vector<float>{0, 0, 1}));
}

}  // namespace TurnEmbeddingsTests
}  // namespace auren
