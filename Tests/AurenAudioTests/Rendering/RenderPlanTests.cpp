/*
 * Checks how a list of recorded chunks becomes a render plan: runs of adjoining chunks, spans that
 * tie rendered time to session time, and frame counts. The helpers build chunk records in memory,
 * so a plan here comes from the manifest, the track name, the gap threshold and the kept silence,
 * with no audio file behind it. The default settings are a 60 s threshold and 5 s of kept silence,
 * and the expected times follow from them. Bad settings and an empty track are expected to throw
 * from the constructor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "AurenAudio/Rendering/RenderPlan.hpp"
#include "AurenAudio/Rendering/RenderTimeMap.hpp"
#include "AurenAudio/Rendering/TrackRenderer.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace RenderPlanTests {

// The end is derived from the rounded frame count, not from `seconds`, so the record's times and
// its frames agree: 30 s at 48000 gives 1,440,000 frames and an end of start + 30.
AudioChunkRecord chunk(const std::string& path, double start, double seconds, double rate = 48000,
                       const std::string& track = "mic") {
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * rate));
    return AudioChunkRecord{path, track, "audio/" + track + "/" + path + ".caf", start,
                            start + static_cast<double>(frames) / rate, rate, 1, frames};
}

SessionManifest manifestOf(std::vector<AudioChunkRecord> chunks) {
    SessionManifest manifest;
    manifest.chunks = std::move(chunks);
    return manifest;
}

RenderPlan plan(std::vector<AudioChunkRecord> chunks, double threshold = 60, double kept = 5) {
    return RenderPlan(manifestOf(std::move(chunks)), "mic", threshold, kept);
}

// A span reads as rendered start, session start, length. Up to the threshold the silence belongs
// to the span, so a chunk at 10 s gives one span of 40 s; beyond it the span begins at the chunk
// itself.
TEST(RenderPlan, LeadingSilenceIsRenderedUpToTheThresholdAndCompressedBeyondIt) {
    const RenderPlan atZero = plan({chunk("000001", 0, 30)});
    ASSERT_EQ(atZero.runs.size(), 1U);
    EXPECT_EQ(atZero.spans, (std::vector<RenderSpan>{{0, 0, 30}}));
    EXPECT_EQ(atZero.duration, 30);
    EXPECT_EQ(atZero.inputFrames, 1'440'000);
    // Output frames are counted at 16 kHz (30 × 16000), while `inputFrames` above counts source
    // frames at 48 kHz.
    EXPECT_EQ(RenderPlan::frames(atZero.duration), 480'000);

    const RenderPlan atTen = plan({chunk("000001", 10, 30)});
    EXPECT_EQ(atTen.runs[0].renderStart, 10);
    EXPECT_EQ(atTen.spans, (std::vector<RenderSpan>{{0, 0, 40}}));

    // A first chunk at 70 s: 5 s of kept silence, then the span of the chunk.
    const RenderPlan atSeventy = plan({chunk("000001", 70, 30)});
    EXPECT_EQ(atSeventy.runs[0].renderStart, 5);
    EXPECT_EQ(atSeventy.spans, (std::vector<RenderSpan>{{5, 70, 30}}));
    EXPECT_EQ(atSeventy.duration, 35);
    // Rendered second 0 lies in the kept silence before the first span, so it snaps to that span's
    // session start, 70, and not to 65.
    EXPECT_EQ(RenderTimeMap::sessionTime(0, atSeventy.spans), 70);
    EXPECT_EQ(TrackRenderer::renderedSeconds(manifestOf({chunk("000001", 70, 30)}), "mic", 60, 5), 35);
}

TEST(RenderPlan, OverlapsGoToTheEarlierChunkAndCoveredChunksAreDropped) {
    // The chunks are passed out of order on purpose: the plan has to sort them by start before it
    // can tell which one is the earlier.
    const RenderPlan overlapping = plan({chunk("000002", 29.99, 30), chunk("000001", 0, 30)});
    ASSERT_EQ(overlapping.runs.size(), 1U);
    const auto& pieces = overlapping.runs[0].pieces;
    ASSERT_EQ(pieces.size(), 2U);
    EXPECT_EQ(pieces[0].chunk.relativePath, "audio/mic/000001.caf");
    // The chunks overlap by 30 - 29.99 = 0.01 s, which is 480 frames at 48 kHz, taken off the
    // front of the later chunk.
    EXPECT_EQ(pieces[1].skipFrames, 480);
    EXPECT_EQ(pieces[1].frames, 1'440'000 - 480);
    EXPECT_EQ(overlapping.inputFrames, 2 * 1'440'000 - 480);
    EXPECT_EQ(overlapping.chunkCount, 2);
    EXPECT_NEAR(overlapping.duration, 59.99, 1e-9);

    // The second chunk covers 10 to 15 s, wholly within the first, so it adds no piece. The third
    // starts where the first ends and still joins the same run.
    const RenderPlan inside = plan({chunk("000001", 0, 30), chunk("000002", 10, 5), chunk("000003", 30, 10)});
    EXPECT_EQ(inside.chunkCount, 2);
    ASSERT_EQ(inside.runs.size(), 1U);
    EXPECT_EQ(inside.runs[0].pieces.size(), 2U);
    EXPECT_EQ(inside.duration, 40);
}

TEST(RenderPlan, GapsSplitRunsAndLongGapsSplitSpans) {
    // 40 s gap: a new run in the same span, silence rendered.
    const RenderPlan forty = plan({chunk("000001", 0, 30), chunk("000002", 70, 30)});
    ASSERT_EQ(forty.runs.size(), 2U);
    EXPECT_EQ(forty.runs[1].renderStart, 70);
    EXPECT_EQ(forty.spans, (std::vector<RenderSpan>{{0, 0, 100}}));

    // 70 s gap: the span closes, 5 s of silence, a new span at the next chunk.
    const RenderPlan seventy = plan({chunk("000001", 0, 30), chunk("000002", 100, 30)});
    ASSERT_EQ(seventy.runs.size(), 2U);
    // 30 s of audio plus 5 s of kept silence puts the second run at 35, although its session time
    // is 100.
    EXPECT_EQ(seventy.runs[1].renderStart, 35);
    EXPECT_EQ(seventy.spans, (std::vector<RenderSpan>{{0, 0, 30}, {35, 100, 30}}));
    EXPECT_EQ(seventy.duration, 65);

    // A gap of one source frame joins the run; two frames start a new one.
    const double frame = 1.0 / 48000;
    EXPECT_EQ(plan({chunk("000001", 0, 30), chunk("000002", 30 + frame, 30)}).runs.size(), 1U);
    EXPECT_EQ(plan({chunk("000001", 0, 30), chunk("000002", 30 + 2 * frame, 30)}).runs.size(), 2U);

    // A new rate starts a new run even without a gap.
    const RenderPlan rates = plan({chunk("000001", 0, 30), chunk("000002", 30, 30, 44100)});
    ASSERT_EQ(rates.runs.size(), 2U);
    EXPECT_EQ(rates.runs[1].sampleRate, 44100);

    // The threshold is strict: a gap of exactly 60 s is rendered as silence.
    EXPECT_EQ(plan({chunk("000001", 0, 30), chunk("000002", 90, 30)}).spans.size(), 1U);
}

TEST(RenderPlan, RefusesBadSettingsAndTracksWithoutAudio) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const SessionManifest manifest = manifestOf({chunk("000001", 0, 30)});
    // Each pair breaks one setting. NaN has its own case because it compares false with
    // everything, so a plain `< 0` test would let it through.
    for (const auto& [threshold, kept] : std::vector<std::pair<double, double>>{
             {-1, 5}, {60, inf}, {nan, 5}, {60, -0.5}, {inf, 5}}) {
        try {
            RenderPlan(manifest, "mic", threshold, kept);
            ADD_FAILURE() << threshold << " " << kept;
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput);
            EXPECT_EQ(error.message(), "Render gap settings must be finite and not negative.");
        }
    }
    // Negative zero compares equal to zero, so it counts as not negative.
    EXPECT_NO_THROW(RenderPlan(manifest, "mic", -0.0, -0.0));
    try {
        RenderPlan(manifest, "system", 60, 5);
        ADD_FAILURE();
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "The system track has no saved audio to label.");
    }
}

// Negative and non-finite times give 0 frames. 1/32000 s is exactly half a frame at 16 kHz and
// rounds up to 1, and a time too large for 64 bits is held at the maximum instead of overflowing
// in the conversion.
TEST(RenderPlan, FramesOfATimeRoundHalfAwayFromZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RenderPlan::frames(0), 0);
    EXPECT_EQ(RenderPlan::frames(-1), 0);
    EXPECT_EQ(RenderPlan::frames(nan), 0);
    EXPECT_EQ(RenderPlan::frames(inf), 0);
    EXPECT_EQ(RenderPlan::frames(1.0 / 32000), 1);
    EXPECT_EQ(RenderPlan::frames(1.0), 16000);
    EXPECT_EQ(RenderPlan::frames(1e300), std::numeric_limits<std::int64_t>::max());
}

}  // namespace RenderPlanTests
}  // namespace auren
