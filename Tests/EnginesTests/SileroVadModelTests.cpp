/*
 * Runs whisper.cpp's voice activity detector on real model data and checks which stretches of
 * sound it marks as speech. Sound goes in as mono float samples, and speechIn turns the detector's
 * result into spans in seconds, which the tests compare with where the sentence was placed. The
 * sentence is synthesised at run time, so the test that needs it depends on /usr/bin/flite. Each
 * test loads a context of its own and checks it for null before using it.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <whisper.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Support/ChildProcess.hpp"
#include "Support/QuietEngines.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace SileroVadModelTests {

// The converted Silero v5 model the engines' build makes.
const std::filesystem::path modelPath = AUREN_SILERO_VAD_MODEL;
constexpr int sampleRate = WHISPER_SAMPLE_RATE;

// The library allocates these objects, so they must go back through its own free functions; a
// plain delete would not match.
struct VadFree {
    void operator()(whisper_vad_context* context) const { whisper_vad_free(context); }
};
struct SegmentsFree {
    void operator()(whisper_vad_segments* segments) const { whisper_vad_free_segments(segments); }
};

// Times count from the first sample handed to the detector, not from the start of the sentence.
struct Span {
    double start = 0;  // seconds
    double end = 0;
};

// Gives null when the model file cannot be loaded.
std::unique_ptr<whisper_vad_context, VadFree> loadModel() {
    testsupport::quietEngines();
    whisper_vad_context_params parameters = whisper_vad_default_context_params();
    parameters.n_threads = 2;
    return std::unique_ptr<whisper_vad_context, VadFree>(
        whisper_vad_init_from_file_with_params(modelPath.c_str(), parameters));
}

// The speech spans the model finds in 16 kHz mono samples.
std::vector<Span> speechIn(whisper_vad_context* context, std::vector<float> samples) {
    std::unique_ptr<whisper_vad_segments, SegmentsFree> segments(whisper_vad_segments_from_samples(
        context, whisper_vad_default_params(), samples.data(), static_cast<int>(samples.size())));
    // Null means the detector failed, while no speech is a valid result with zero segments.
    // Without the throw, a failed run would look like silence and FindsNoSpeechInSilence would
    // pass.
    if (!segments) throw std::runtime_error("whisper_vad_segments_from_samples failed");
    std::vector<Span> spans;
    // Segment times come in hundredths of a second: a t0 of 200 becomes 2.0.
    for (int index = 0; index < whisper_vad_segments_n_segments(segments.get()); ++index)
        spans.push_back({whisper_vad_segments_get_segment_t0(segments.get(), index) / 100.0,
                         whisper_vad_segments_get_segment_t1(segments.get(), index) / 100.0});
    return spans;
}

// A sentence spoken by flite's slt voice (16 kHz mono).
std::vector<float> spokenSentence(const std::filesystem::path& folder) {
    const auto wav = folder / "sentence.wav";
    if (testsupport::ChildProcess::run("/usr/bin/flite",
                                       {"-voice", "slt", "-t", "hello world this is a test of the meeting recorder",
                                        "-o", wav.string()}) != 0)
        throw std::runtime_error("flite failed");
    // libsndfile needs the format field zeroed before it opens a file for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    if (file == nullptr) throw std::runtime_error("cannot read " + wav.string());
    // The handle is a raw pointer, so it is closed by hand before the throw. With one channel
    // assured, the frame count is also the sample count that sizes the buffer below.
    if (info.samplerate != sampleRate || info.channels != 1) {
        sf_close(file);
        throw std::runtime_error("flite did not write 16 kHz mono");
    }
    std::vector<float> samples(static_cast<std::size_t>(info.frames));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return samples;
}

// 2.0 seconds gives 32000 zero samples.
std::vector<float> silence(double seconds) { return std::vector<float>(static_cast<std::size_t>(seconds * sampleRate), 0.0F); }

TEST(SileroVadModel, LoadsInWhisper) {
    EXPECT_NE(loadModel(), nullptr) << modelPath;
}

// The sentence between two seconds of silence on each side: the speech is
// found where it is, and nothing in the silence around it.
TEST(SileroVadModel, FindsTheSpeechBetweenSilences) {
    const auto model = loadModel();
    ASSERT_NE(model, nullptr);
    testsupport::TemporaryFolder folder;
    const std::vector<float> sentence = spokenSentence(folder.path());
    const double lead = 2.0;
    const double spoken = static_cast<double>(sentence.size()) / sampleRate;
    std::vector<float> samples = silence(lead);
    samples.insert(samples.end(), sentence.begin(), sentence.end());
    const std::vector<float> tail = silence(2.0);
    samples.insert(samples.end(), tail.begin(), tail.end());

    const std::vector<Span> spans = speechIn(model.get(), samples);

    ASSERT_FALSE(spans.empty());
    // With the lead at 2.0, the first span may start anywhere from 1.6 to 2.4.
    const double slack = 0.4;  // padding and flite's own quiet edges
    EXPECT_NEAR(spans.front().start, lead, slack);
    EXPECT_NEAR(spans.back().end, lead + spoken, slack);
    // The detector may split the sentence at its pauses, so the lengths are summed over the spans.
    // The total rules out a result that touches both ends but misses most of the words between.
    double covered = 0;
    for (const Span& span : spans) {
        EXPECT_GE(span.start, lead - slack);
        EXPECT_LE(span.end, lead + spoken + slack);
        covered += span.end - span.start;
    }
    EXPECT_GT(covered, 0.7 * spoken);
}

// Sounds without speech: none of them is taken for speech.
TEST(SileroVadModel, FindsNoSpeechInSilence) {
    const auto model = loadModel();
    ASSERT_NE(model, nullptr);
    // A fixed seed repeats the same noise on each run.
    std::mt19937 random(7);
    std::normal_distribution<float> hiss(0.0F, 0.002F);
    std::vector<float> faintNoise(static_cast<std::size_t>(4 * sampleRate));
    for (float& sample : faintNoise) sample = hiss(random);
    const struct {
        const char* name;
        std::vector<float> samples;
    } cases[] = {
        {"digital silence", silence(4.0)},
        {"faint noise", faintNoise},
    };
    for (const auto& sound : cases) {
        SCOPED_TRACE(sound.name);
        EXPECT_TRUE(speechIn(model.get(), sound.samples).empty());
    }
}

}  // namespace SileroVadModelTests
}  // namespace auren
