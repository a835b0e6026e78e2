/*
 * Runs EmbeddingPlan::pieces on hand-drawn speech activity and compares the planned pieces with
 * exact sample positions. The windows come from activityWindow, one text per frame, and
 * planSettings supplies one small set of numbers that both tests copy and then vary. The first
 * test checks which stretches come out, and from which window and local speaker; the second that
 * settings out of range end in an AurenError. With 10 samples a frame, a position is the window's
 * start plus ten times the frame index.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenDiarization/Engine/EmbeddingPlan.hpp"
#include "Engine/EngineFramesTestSupport.hpp"

namespace auren {
namespace EmbeddingPlanTests {

using testsupport::activityWindow;
using Piece = EmbeddingPlan::Piece;
using Rows = std::vector<std::string>;

// 100 samples a second, frames of 10 samples (0.1 s) seeing 10 samples,
// windows of 10 frames: 0.3 s the shortest stretch, gaps under 0.15 s
// closed, no rounding of lengths unless a case says.
EmbeddingPlan::Settings planSettings() {
    EmbeddingPlan::Settings settings;
    settings.sampleRate = 100;
    settings.frameStep = 10;
    settings.receptiveField = 10;
    settings.windowSamples = 100;
    settings.minimumSeconds = 0.3;
    // 15 samples: a silence of one frame (10) is closed, one of two frames (20) stays.
    settings.gapSeconds = 0.15;
    // 1000 samples, more than the longest track below (200), so nothing is cut for length unless a
    // case lowers it.
    settings.pieceSeconds = 10;
    settings.lengthQuantumSeconds = 0;
    return settings;
}

TEST(EmbeddingPlanTest, embedsEachStretchSpokenAloneOnce) {
    struct Case {
        const char* what;
        std::vector<TrackSegmentation::Window> windows;
        std::int64_t track;
        double pieceSeconds, quantumSeconds;
        // Window index, local speaker, first sample and the sample after the last: {1, 1, 60, 100}
        // is frames 4 to 7 of the window starting at 20.
        std::vector<Piece> pieces;
        // Last and defaulted, so that only the overlap case has to name it.
        bool excludeOverlap = true;
    };
    const Rows alone4 = {"100", "100", "100", "100", "000", "000", "000", "000", "000", "000"};
    // Two windows starting at 0 and 20 have their centres at 50 and 70, so their own parts meet at
    // 60. Speech over 40 to 80 would leave 20 samples on each side, under the minimum of 30, hence
    // one whole piece. In the gap case the runs of 20 and 10 samples survive only because the gap
    // is closed before the minimum applies. With a quantum of 20 samples, 70 becomes 60 and the
    // spare 10 is split into 5 at each end.
    const std::vector<Case> cases = {
        {"a stretch of 0.4 s is kept, one of 0.2 s dropped",
         {activityWindow(0, {"10", "10", "10", "10", "00", "01", "01", "00", "00", "00"})}, 100, 10, 0,
         {{0, 0, 0, 40}}},
        {"frames where another local speaker also speaks are left out",
         {activityWindow(0, {"10", "10", "11", "11", "10", "10", "10", "00", "00", "00"})}, 100, 10, 0,
         {{0, 0, 40, 70}}},
        {"unless overlapped speech is asked for",
         {activityWindow(0, {"10", "10", "11", "11", "10", "10", "10", "00", "00", "00"})}, 100, 10, 0,
         {{0, 0, 0, 70}}, false},
        {"a gap of one frame is closed, one of two frames is not",
         {activityWindow(0, {"1", "1", "0", "1", "0", "0", "1", "1", "1", "0"})}, 100, 10, 0,
         {{0, 0, 0, 40}, {0, 0, 60, 90}}},
        {"a stretch the next window sees again is kept by the window whose centre is nearer",
         {activityWindow(0, {"000", "000", "000", "000", "000", "000", "100", "100", "100", "100"}),
          activityWindow(20, {"000", "000", "000", "000", "010", "010", "010", "010", "000", "000"})},
         200, 10, 0, {{1, 1, 60, 100}}},
        {"continuous speech is cut where the windows' own parts meet",
         {activityWindow(0, Rows(10, "1")), activityWindow(20, Rows(10, "1"))}, 200, 10, 0,
         {{0, 0, 0, 60}, {1, 0, 60, 120}}},
        {"a stretch too short to cut where the parts meet is kept whole once (nearest centre, the earlier of equals)",
         {activityWindow(0, {"0", "0", "0", "0", "1", "1", "1", "1", "0", "0"}),
          activityWindow(20, {"0", "0", "1", "1", "1", "1", "0", "0", "0", "0"})},
         200, 10, 0, {{0, 0, 40, 80}}},
        {"a stretch reaching past the track is cut to it", {activityWindow(0, alone4)}, 35, 10, 0,
         {{0, 0, 0, 35}}},
        {"a long stretch is cut into equal pieces within the bound",
         {activityWindow(0, Rows(10, "1"))}, 100, 0.4, 0, {{0, 0, 0, 33}, {0, 0, 33, 66}, {0, 0, 66, 100}}},
        {"lengths are rounded down to the quantum, evenly at both ends",
         {activityWindow(0, {"1", "1", "1", "1", "1", "1", "1", "0", "0", "0"})}, 100, 10, 0.2,
         {{0, 0, 5, 65}}},
    };
    for (const auto& c : cases) {
        auto settings = planSettings();
        settings.pieceSeconds = c.pieceSeconds;
        settings.lengthQuantumSeconds = c.quantumSeconds;
        settings.excludeOverlap = c.excludeOverlap;
        EXPECT_EQ(EmbeddingPlan::pieces(c.windows, c.track, settings), c.pieces) << c.what;
    }
}

TEST(EmbeddingPlanTest, refusesSettingsOutOfRange) {
    const auto change = [](auto edit) {
        auto settings = planSettings();
        edit(settings);
        return settings;
    };
    // One field is changed per entry, so a refusal has a single cause. The piece length of 0.2 s
    // is positive but below the minimum of 0.3 s; NaN compares false with everything, so a plain
    // "less than zero" test would let it pass.
    const std::vector<EmbeddingPlan::Settings> bad = {
        change([](auto& s) { s.frameStep = 0; }),
        change([](auto& s) { s.windowSamples = 0; }),
        change([](auto& s) { s.minimumSeconds = -1; }),
        change([](auto& s) { s.pieceSeconds = 0.2; }),
        change([](auto& s) { s.gapSeconds = std::numeric_limits<double>::quiet_NaN(); }),
        change([](auto& s) { s.sampleRate = 0; }),
    };
    for (const auto& settings : bad) {
        EXPECT_THROW(EmbeddingPlan::pieces({activityWindow(0, {"1"})}, 10, settings), AurenError);
    }
}

}  // namespace EmbeddingPlanTests
}  // namespace auren
