/*
 * Feeds synthetic tones to RecordingFormatConverter and checks the stamps, counts and flags of the
 * 48 kHz mono audio that comes out. Input already at 48 kHz passes straight through, downmixed if
 * needed, while other rates go through a resampler that keeps an open stretch per track. Within a
 * stretch the output is stamped from its first start plus the frames produced so far, not from
 * each input's stamp. Output can lag behind input, so the tests either keep converting until
 * something appears or call flush, which drains the open stretches and forgets them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "AurenAudio/Recording/RecordingFormatConverter.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {
namespace RecordingFormatConverterTests {

// `seconds` of a 440 Hz tone at `rate`, the same in every channel.
CapturedAudio tone(const std::string& track, double rate, int channels, double start, double seconds,
                   bool followsDrop = false, std::optional<GapReason> discontinuity = std::nullopt) {
    // Rounded, not truncated, so that a product landing just under a whole number, as 0.1 times a
    // rate may, does not lose a frame.
    const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
    std::vector<float> samples(frames * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < frames; ++i) {
        // The phase restarts at zero in every call, so consecutive tones do not join into one
        // smooth wave; the tests that chain them look at stamps and counts, not at the waveform.
        const auto value = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / rate));
        for (int c = 0; c < channels; ++c) samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = value;
    }
    return CapturedAudio{track, PCMFrame(std::move(samples), rate, channels, start), followsDrop, discontinuity};
}

// Converts until a frame comes out (the resampler may hold the first back).
CapturedAudio firstOutput(RecordingFormatConverter& converter, double rate, double start, const std::string& track = "mic") {
    // Feeds on-time half-second tones, at most five seconds in all. They form one stretch, so the
    // first output should carry the stamp the stretch began with, however many inputs it took.
    double at = start;
    for (int i = 0; i < 10; ++i, at += 0.5) {
        if (auto out = converter.convert(tone(track, rate, 1, at, 0.5))) return *out;
    }
    // FAIL() cannot be used in a function that returns a value, so the failure is recorded and an
    // empty frame is returned for the caller to go on with.
    ADD_FAILURE() << "no output";
    return tone(track, 48000, 1, 0, 0);
}

TEST(RecordingFormatConverter, FramesAt48kHzPassUnchangedOrDownmixed) {
    RecordingFormatConverter converter;
    const CapturedAudio monoFrame = tone("mic", 48000, 1, 3.0, 0.1, true, GapReason::paused);
    EXPECT_EQ(converter.convert(monoFrame), monoFrame);

    const CapturedAudio stereo{"system", PCMFrame({0.2F, 0.4F, 0.2F, 0.4F}, 48000, 2, 1.25), true,
                               GapReason::overflow};
    // Each output sample is the mean of its channels: (0.2 + 0.4) / 2 = 0.3. Four interleaved
    // samples become two, and the stamp and both flags carry over.
    const auto mixed = converter.convert(stereo);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->frame.channels(), 1);
    ASSERT_EQ(mixed->frame.samples().size(), 2U);
    EXPECT_FLOAT_EQ(mixed->frame.samples()[0], 0.3F);
    EXPECT_EQ(mixed->frame.startTime(), 1.25);
    EXPECT_TRUE(mixed->followsDrop);
    EXPECT_EQ(mixed->discontinuity, GapReason::overflow);
}

// The example: 44.1 kHz stereo with jittery stamps becomes one
// continuous 48 kHz mono stream stamped by the output frames produced.
TEST(RecordingFormatConverter, StampsOutputByTheFramesProducedSinceTheStretchBegan) {
    RecordingFormatConverter converter;
    // Each stamp is within the tolerance of where the previous frame ended.
    const double jitter[] = {0, 0.01, -0.02, 0.02, -0.01, 0.03, 0, 0.049, 0.01, 0.0};
    std::vector<CapturedAudio> outputs;
    for (int i = 0; i < 20; ++i) {
        // For i = 7 the start is 2.749 where the previous frame ended at 2.7, which is 0.049 s
        // late and just inside the tolerance.
        const double start = 2.0 + 0.1 * i + jitter[i % 10];
        CapturedAudio frame = tone("mic", 44100, 2, start, 0.1, i == 0, i == 0 ? std::optional(GapReason::paused) : std::nullopt);
        if (auto out = converter.convert(frame)) outputs.push_back(*out);
    }
    // Frames the resampler still holds come out only here; without them the total below could fall
    // short.
    for (const CapturedAudio& rest : converter.flush()) outputs.push_back(rest);
    ASSERT_FALSE(outputs.empty());

    std::int64_t produced = 0;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        SCOPED_TRACE(i);
        const CapturedAudio& out = outputs[i];
        EXPECT_EQ(out.track, "mic");
        EXPECT_EQ(out.frame.sampleRate(), 48000);
        EXPECT_EQ(out.frame.channels(), 1);
        // Exact equality holds because the stamp is computed afresh from the running count. After
        // 4800 frames it is 2.0 + 4800 / 48000, whatever jitter the inputs had.
        EXPECT_EQ(out.frame.startTime(), 2.0 + static_cast<double>(produced) / 48000);
        // The flags of the frame that began the stretch travel on its first output only.
        EXPECT_EQ(out.followsDrop, i == 0);
        EXPECT_EQ(out.discontinuity, i == 0 ? std::optional(GapReason::paused) : std::nullopt);
        produced += static_cast<std::int64_t>(out.frame.frameCount());
    }
    // Twenty inputs of 0.1 s make two seconds, or 96000 frames at 48 kHz; resampling may miss that
    // by a frame or two.
    EXPECT_NEAR(static_cast<double>(produced), 96000, 2);
}

TEST(RecordingFormatConverter, ANewStretchBeginsOnAJumpADropADiscontinuityOrANewRate) {
    struct Case {
        const char* name;
        double rate;
        double offset;  // from where the first frame ended
        bool followsDrop;
        std::optional<GapReason> discontinuity;
        bool newStretch;
    };
    const Case cases[] = {
        {"contiguous", 44100, 0, false, std::nullopt, false},
        {"jump just under the tolerance", 44100, 0.049, false, std::nullopt, false},
        {"jump back just under the tolerance", 44100, -0.049, false, std::nullopt, false},
        {"jump of the tolerance", 44100, 0.05, false, std::nullopt, true},
        {"follows a drop", 44100, 0, true, std::nullopt, true},
        {"after a discontinuity", 44100, 0, false, GapReason::sleep, true},
        {"new rate", 16000, 0, false, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingFormatConverter converter;
        std::int64_t produced = 0;
        // If nothing comes out yet, produced stays 0 and the stamp expected below, 10.0, is still
        // right for a stretch that goes on.
        if (auto out = converter.convert(tone("mic", 44100, 1, 10.0, 1.0))) produced = static_cast<std::int64_t>(out->frame.frameCount());
        const double start = 11.0 + c.offset;
        std::optional<CapturedAudio> second;
        for (int i = 0; i < 10 && !second; ++i) {
            // Only the first attempt carries the offset's flags. Repeating them would begin
            // another stretch each time and move the stamp away from start.
            second = converter.convert(tone("mic", c.rate, 1, start + i * 0.5, 0.5, i == 0 && c.followsDrop,
                                            i == 0 ? c.discontinuity : std::nullopt));
        }
        ASSERT_TRUE(second);
        if (c.newStretch) {
            EXPECT_EQ(second->frame.startTime(), start);
            EXPECT_EQ(second->followsDrop, c.followsDrop);
            EXPECT_EQ(second->discontinuity, c.discontinuity);
        } else {
            // The offset leaves no trace: had 48000 frames come out, the next stamp would be 11.0
            // even for the input that started at 11.049.
            EXPECT_EQ(second->frame.startTime(), 10.0 + static_cast<double>(produced) / 48000);
            EXPECT_FALSE(second->followsDrop);
        }
    }
}

TEST(RecordingFormatConverter, AnEmptyFrameKeepsTheStretchAndA48kHzFrameEndsIt) {
    RecordingFormatConverter converter;
    std::int64_t produced = 0;
    if (auto out = converter.convert(tone("mic", 44100, 1, 0, 1.0))) produced = static_cast<std::int64_t>(out->frame.frameCount());
    // An empty frame yields no output. The following tone is still stamped by the old count, which
    // shows that the stretch survived.
    EXPECT_FALSE(converter.convert(CapturedAudio{"mic", PCMFrame(std::vector<float>{}, 44100, 1, 1.0)}));
    const auto next = converter.convert(tone("mic", 44100, 1, 1.0, 1.0));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->frame.startTime(), static_cast<double>(produced) / 48000);

    // A 48 kHz frame removes the stretch: the next 44.1 kHz frame, though on
    // time for the old stretch, is anchored at its own start.
    converter.convert(tone("mic", 48000, 1, 2.0, 0.1));
    EXPECT_EQ(firstOutput(converter, 44100, 2.1).frame.startTime(), 2.1);
    // One track has an open stretch, so one frame is drained; the 48 kHz frame left nothing behind
    // to flush.
    EXPECT_TRUE(converter.flush().size() == 1);
}

TEST(RecordingFormatConverter, FlushDrainsEveryTrackInNameOrderAndForgetsTheStretches) {
    RecordingFormatConverter converter;
    EXPECT_TRUE(converter.flush().empty());
    // "system" goes in before "mic", so the order checked below can only come from the names and
    // not from arrival.
    converter.convert(tone("system", 44100, 1, 0, 0.3));
    converter.convert(tone("mic", 32000, 2, 5, 0.3, true));
    const std::vector<CapturedAudio> drained = converter.flush();
    ASSERT_EQ(drained.size(), 2U);
    EXPECT_EQ(drained[0].track, "mic");
    EXPECT_EQ(drained[1].track, "system");
    for (const CapturedAudio& out : drained) {
        EXPECT_EQ(out.frame.sampleRate(), 48000);
        EXPECT_EQ(out.frame.channels(), 1);
    }
    // The first flush removed the stretches, so a second has nothing to drain.
    EXPECT_TRUE(converter.flush().empty());
    // The next frame starts a fresh stretch at its own start.
    EXPECT_EQ(firstOutput(converter, 44100, 0.3, "system").frame.startTime(), 0.3);
}

TEST(RecordingFormatConverter, ARateThatCannotBeConvertedIsRefusedAndChangesNothing) {
    RecordingFormatConverter converter;
    std::int64_t produced = 0;
    if (auto out = converter.convert(tone("mic", 44100, 1, 0, 1.0))) produced = static_cast<std::int64_t>(out->frame.frameCount());
    try {
        // A changed rate normally begins a new stretch, so the refusal has to come before the open
        // one is touched. The message shows the rate without its fraction, 100 for 100.75.
        converter.convert(tone("mic", 100.75, 1, 1.0, 1.0));
        FAIL() << "expected an error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "Cannot convert 100 Hz microphone audio to 48 kHz.");
    }
    // The stretch that was open goes on.
    const auto next = converter.convert(tone("mic", 44100, 1, 1.0, 1.0));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->frame.startTime(), static_cast<double>(produced) / 48000);
}

}  // namespace RecordingFormatConverterTests
}  // namespace auren
