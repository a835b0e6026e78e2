/*
 * Checks WhisperSpeechRanges::speech, which turns frame probabilities into ranges of samples, in
 * two ways. One test feeds it growing prefixes of a track and holds the ranges it calls settled
 * against those of the whole track; the other compares its whole-track result with what
 * whisper.cpp makes of the same probabilities and settings. Both draw on speechCases(), so a case
 * added there reaches both. The comparison needs the detector to run on dummy audio first, because
 * only then does it hold probabilities that can be overwritten.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "AurenWhisper/WhisperSpeechRanges.hpp"

#include <whisper.h>

#include <memory>

namespace auren {
namespace WhisperSpeechRangesTests {

// Frame probabilities: `frames` frames at `p`, one run after another.
struct Run {
    int frames;
    float p;
};
// Runs are laid end to end in the order given: {{20, 0.0F}, {40, 0.9F}} gives 60 values, with
// speech from index 20 to 59.
std::vector<float> framesOf(const std::vector<Run>& runs) {
    std::vector<float> out;
    for (const Run& run : runs) out.insert(out.end(), static_cast<std::size_t>(run.frames), run.p);
    return out;
}

// Bursts of speech of random lengths between silences of random lengths,
// some of them short enough to be joined, some too short to count.
std::vector<float> randomFrames(unsigned seed, int runs) {
    // The fixed seed repeats a case from run to run, but the standard leaves the distributions'
    // algorithms to the library, so another standard library may produce other lengths and levels.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> length(1, 60);
    std::uniform_real_distribution<float> level(0.0F, 1.0F);
    std::vector<float> out;
    for (int run = 0; run < runs; ++run) {
        const int frames = length(random);
        // Runs with an even index, the first among them, stay at or below 0.4 and odd ones at 0.5
        // or above. Under the strict threshold of 0.7 frames of an odd run can fall below it too,
        // so a burst may also break up from within.
        for (int frame = 0; frame < frames; ++frame) out.push_back(run % 2 == 0 ? level(random) * 0.4F : 0.5F + level(random) * 0.5F);
    }
    return out;
}

struct SpeechCase {
    std::string name;
    std::vector<float> probabilities;
    WhisperSpeechRanges::Settings settings;
};

// Some cases differ in one number to pin a limit from both sides: a pause of 6 frames joins two
// bursts, one of 12 keeps them apart. In the long speech, the 4 frames at 0.2 offer a dip to cut
// at, while the 250 frames after them offer none.
std::vector<SpeechCase> speechCases() {
    WhisperSpeechRanges::Settings cut;
    cut.maxSpeechSeconds = 2.0F;
    WhisperSpeechRanges::Settings strict;
    strict.threshold = 0.7F;
    strict.minSilenceMilliseconds = 300;
    strict.minSpeechMilliseconds = 500;
    return {
        {"silence only", framesOf({{200, 0.01F}}), {}},
        {"nothing", {}, {}},
        {"one burst", framesOf({{20, 0.0F}, {40, 0.9F}, {30, 0.0F}}), {}},
        {"speech until the end", framesOf({{20, 0.0F}, {40, 0.9F}}), {}},
        {"speech from the first frame", framesOf({{40, 0.9F}, {40, 0.0F}}), {}},
        {"a short pause joins two bursts", framesOf({{10, 0.0F}, {30, 0.9F}, {6, 0.0F}, {30, 0.9F}, {20, 0.0F}}), {}},
        {"a longer pause keeps them apart", framesOf({{10, 0.0F}, {30, 0.9F}, {12, 0.0F}, {30, 0.9F}, {20, 0.0F}}), {}},
        {"a burst too short to count", framesOf({{10, 0.0F}, {5, 0.9F}, {30, 0.0F}, {30, 0.9F}, {20, 0.0F}}), {}},
        {"between the thresholds speech goes on", framesOf({{10, 0.0F}, {20, 0.9F}, {40, 0.4F}, {20, 0.0F}}), {}},
        {"long speech is cut at its pauses", framesOf({{5, 0.0F}, {50, 0.9F}, {4, 0.2F}, {50, 0.9F}, {200, 0.9F}, {10, 0.0F}}), cut},
        {"stricter settings", randomFrames(3, 80), strict},
        {"random bursts", randomFrames(1, 200), {}},
        {"random bursts, cut", randomFrames(2, 200), cut},
    };
}

TEST(WhisperSpeechRanges, TheFirstFramesSettleOnlyRangesTheWholeTrackKeeps) {
    for (const SpeechCase& c : speechCases()) {
        SCOPED_TRACE(c.name);
        const WhisperSpeechRanges::Found whole = WhisperSpeechRanges::speech(c.probabilities, c.settings, true);
        // With the last argument true no more frames can come, so nothing is left that could
        // change a range.
        EXPECT_EQ(whole.settled, whole.speech.size());
        std::size_t settledBefore = 0;
        // The bound is inclusive: the last round passes the complete track but still says that
        // more may follow, and the first passes no frames at all.
        for (std::size_t frames = 0; frames <= c.probabilities.size(); ++frames) {
            const WhisperSpeechRanges::Found first = WhisperSpeechRanges::speech(
                std::span<const float>(c.probabilities.data(), frames), c.settings, false);
            // Has to stop the test on failure, since the next check steps this many ranges into
            // whole.speech and would run past its end.
            ASSERT_LE(first.settled, whole.speech.size()) << frames;
            // Ranges after the settled ones are left out of the comparison, because later frames
            // may still lengthen, join or drop them.
            EXPECT_EQ(std::vector<SampleRange>(first.speech.begin(), first.speech.begin() + static_cast<std::ptrdiff_t>(first.settled)),
                      std::vector<SampleRange>(whole.speech.begin(), whole.speech.begin() + static_cast<std::ptrdiff_t>(first.settled)))
                << frames << " frames";
            EXPECT_GE(first.settled, settledBefore) << "more frames never settle fewer ranges";
            settledBefore = first.settled;
        }
    }
    const WhisperSpeechRanges::Found ended =
        WhisperSpeechRanges::speech(framesOf({{10, 0.0F}, {30, 0.9F}, {40, 0.0F}, {30, 0.9F}, {40, 0.0F}}), {}, false);
    EXPECT_EQ(ended.settled, 2U) << "ranges with more than 200 ms of silence after them are settled";
    const WhisperSpeechRanges::Found open =
        WhisperSpeechRanges::speech(framesOf({{10, 0.0F}, {30, 0.9F}, {40, 0.0F}, {30, 0.9F}, {4, 0.0F}}), {}, false);
    EXPECT_EQ(open.settled, 1U) << "a range that a burst soon after may join is not";
}

// whisper.cpp hands out raw pointers that must go back to its own free functions; these deleters
// let a unique_ptr do that on each way out of a test.
struct SpeechVadFree {
    void operator()(whisper_vad_context* context) const { whisper_vad_free(context); }
};
struct SpeechSegmentsFree {
    void operator()(whisper_vad_segments* segments) const { whisper_vad_free_segments(segments); }
};

std::unique_ptr<whisper_vad_context, SpeechVadFree> speechDetector() {
    // The log callback is global to the process, so whisper.cpp stays quiet after this function
    // returns as well.
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
    whisper_vad_context_params parameters = whisper_vad_default_context_params();
    parameters.n_threads = 1;
    parameters.use_gpu = false;
    return std::unique_ptr<whisper_vad_context, SpeechVadFree>(
        whisper_vad_init_from_file_with_params(AUREN_SILERO_VAD_MODEL, parameters));
}

// whisper.cpp's own speech ranges over `probabilities` (written over the
// detector's), in samples as the engine reads them.
std::vector<SampleRange> whisperCppSpeech(whisper_vad_context* detector, const std::vector<float>& probabilities,
                                          const WhisperSpeechRanges::Settings& settings) {
    // The audio's content does not matter, only its length: one window of samples for each
    // probability makes the detector set up a buffer of the size that is overwritten below.
    const std::vector<float> silence(probabilities.size() * WhisperSpeechRanges::window, 0.0F);
    // A failure comes back as a range at -1, which makes the caller's comparison fail under the
    // case's name.
    if (!whisper_vad_detect_speech(detector, silence.data(), static_cast<int>(silence.size()))) return {{-1, -1}};
    // The copy below writes probabilities.size() values into the detector's own buffer, so a
    // smaller count there would mean writing past its end.
    if (whisper_vad_n_probs(detector) != static_cast<int>(probabilities.size())) return {{-1, -1}};
    std::copy(probabilities.begin(), probabilities.end(), whisper_vad_probs(detector));
    whisper_vad_params parameters = whisper_vad_default_params();
    parameters.threshold = settings.threshold;
    parameters.min_speech_duration_ms = settings.minSpeechMilliseconds;
    parameters.min_silence_duration_ms = settings.minSilenceMilliseconds;
    parameters.max_speech_duration_s = settings.maxSpeechSeconds;
    // Padding would widen the ranges beyond what the probabilities alone give.
    parameters.speech_pad_ms = 0;
    const std::unique_ptr<whisper_vad_segments, SpeechSegmentsFree> segments(
        whisper_vad_segments_from_probs(detector, parameters));
    std::vector<SampleRange> speech;
    // whisper.cpp gives times in hundredths of a second, which are 160 samples at 16 kHz: a time
    // of 100 becomes sample 16000.
    for (int index = 0; index < whisper_vad_segments_n_segments(segments.get()); ++index)
        speech.push_back({static_cast<std::int64_t>(whisper_vad_segments_get_segment_t0(segments.get(), index) * 160.0F),
                          static_cast<std::int64_t>(whisper_vad_segments_get_segment_t1(segments.get(), index) * 160.0F)});
    return speech;
}

TEST(WhisperSpeechRanges, TheWholeTracksRangesAreWhisperCppsOwn) {
    // One detector serves the whole loop, as each comparison replaces the probabilities left by
    // the one before.
    const auto detector = speechDetector();
    ASSERT_TRUE(detector);
    for (const SpeechCase& c : speechCases()) {
        // Without probabilities there would be no audio to run the detector on; the prefix test
        // covers the empty track.
        if (c.probabilities.empty()) continue;
        EXPECT_EQ(WhisperSpeechRanges::speech(c.probabilities, c.settings, true).speech,
                  whisperCppSpeech(detector.get(), c.probabilities, c.settings))
            << c.name;
    }
}

}  // namespace WhisperSpeechRangesTests
}  // namespace auren
