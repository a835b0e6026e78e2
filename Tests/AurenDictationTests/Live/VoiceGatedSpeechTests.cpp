// The gate that lets only the speech of a key-held clip reach the
// recognizer, with whisper.cpp's voice activity detector and flite's speech.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenDictation/Live/LiveDictationServices.hpp"
#include "AurenDictation/Live/VoiceGatedSpeech.hpp"
#include "AurenDictation/Live/WhisperVoiceActivityReader.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace VoiceGatedSpeechTests {

// Seconds from the start of the clip, used both for where speech is loud and for the frames that
// reach the recognizer, so the two can be compared directly.
struct Span {
    double start = 0;
    double end = 0;
};

// A recognizer session that keeps what reaches it.
class SpySpeech final : public DictationSpeech {
public:
    std::vector<Span> appended;
    int finishes = 0;

    void append(const PCMFrame& frame) override {
        // Keeps only the times of a frame; the tests ask which parts got through, not what they
        // sounded like.
        appended.push_back({frame.startTime(), frame.startTime() + frame.duration()});
    }
    std::vector<TranscriptSegment> finish() override {
        ++finishes;
        return {};
    }
    void cancel() noexcept override {}
};

// A detector that fails on its `failAt`th piece of audio.
class FailingReader final : public VoiceActivityReader {
public:
    explicit FailingReader(int failAt) : failAt_(failAt) {}
    void append(std::span<const float> samples) override {
        // The piece is counted before the check, so `failAt` 1 fails on the very first call. The
        // failing piece is not added to `analysed_`.
        if (++pieces_ == failAt_) throw std::runtime_error("the detector broke");
        analysed_ += static_cast<std::int64_t>(samples.size());
    }
    void finish() override {}
    // Reports no speech at all, so frames that get through in these tests do so because of the
    // failure and not because speech was found.
    std::vector<SampleRange> speech() const override { return {}; }
    std::int64_t analysed() const override { return analysed_; }

private:
    int failAt_;
    int pieces_ = 0;
    std::int64_t analysed_ = 0;
};

constexpr double rate = testsupport::spokenRate;

// A quiet room: noise far below speech.
std::vector<float> silence(double seconds, unsigned seed) {
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0F, 0.001F);
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    for (float& sample : samples) sample = noise(random);
    return samples;
}

// A clip of pieces, with where its speech is loud (in seconds).
struct Clip {
    std::vector<float> samples;
    std::vector<Span> loud;

    void addSilence(double seconds) {
        // The length so far serves as the seed, so silences at different places in a clip differ
        // from each other but stay the same between runs.
        const auto more = silence(seconds, static_cast<unsigned>(samples.size()));
        samples.insert(samples.end(), more.begin(), more.end());
    }
    void addSpeech(const std::vector<float>& speech) {
        // Starts past the end so that the first loud sample lowers it. The speech needs at least
        // one sample above 0.02, or the span would run backwards.
        std::size_t first = speech.size();
        std::size_t last = 0;
        for (std::size_t index = 0; index < speech.size(); ++index) {
            if (std::fabs(speech[index]) <= 0.02F) continue;
            first = std::min(first, index);
            last = index;
        }
        // Taken before the speech is added, so it is the time at which this piece begins in the
        // clip.
        const double offset = static_cast<double>(samples.size()) / rate;
        loud.push_back({offset + static_cast<double>(first) / rate, offset + static_cast<double>(last) / rate});
        samples.insert(samples.end(), speech.begin(), speech.end());
    }
};

// Feeds `clip` in 20 ms frames at `frameRate` with `channels` (a higher rate
// repeats each sample), then finishes.
void feed(VoiceGatedSpeech& gate, const Clip& clip, double frameRate = rate, int channels = 1) {
    // Must divide evenly, as the cast drops a remainder. At a base rate of 16000, a 48 kHz stereo
    // frame repeats each sample 3 × 2 = 6 times, which is the same signal in both interleaved
    // channels.
    const auto repeat = static_cast<std::size_t>(frameRate / rate);
    // One fiftieth of a second of samples, which is 20 ms.
    const std::size_t step = static_cast<std::size_t>(rate) / 50;
    for (std::size_t from = 0; from < clip.samples.size(); from += step) {
        // The last frame is shorter when the clip is not a whole number of steps.
        const std::size_t count = std::min(step, clip.samples.size() - from);
        std::vector<float> samples;
        for (std::size_t index = from; index < from + count; ++index)
            for (std::size_t copy = 0; copy < repeat * static_cast<std::size_t>(channels); ++copy)
                samples.push_back(clip.samples[index]);
        // The start time comes from the position in the original clip, so it does not change with
        // the frame rate or the channels.
        gate.append(PCMFrame(std::move(samples), frameRate, channels, static_cast<double>(from) / rate));
    }
    gate.finish();
}

// The appended frames follow each other without a gap.
void expectContiguous(const std::vector<Span>& appended) {
    // Starts at the second frame, so an empty list passes; tests that need frames check for them
    // first.
    for (std::size_t index = 1; index < appended.size(); ++index)
        ASSERT_NEAR(appended[index].start, appended[index - 1].end, 1e-6) << index;
}

std::filesystem::path voiceModel() { return LiveDictationServices::builtInVoiceActivityModel(); }

class VoiceGatedSpeechWithDetector : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips the tests of this fixture, while the plain tests below need no model and still
        // run.
        if (voiceModel().empty()) GTEST_SKIP() << "this build has no voice activity model";
    }
    testsupport::TemporaryFolder folder;

    std::vector<float> sentence(const std::string& text) {
        return testsupport::fliteSpeech(folder.path() / "sentence.wav", text);
    }
};

TEST_F(VoiceGatedSpeechWithDetector, TheSentenceReachesTheRecognizerWithLittleOfTheSilenceAround) {
    Clip clip;
    clip.addSilence(1.0);
    clip.addSpeech(sentence("please send me your numbers by friday"));
    clip.addSilence(1.0);
    struct Case {
        const char* name;
        double frameRate;
        int channels;
    };
    for (const Case& c : {Case{"16 kHz mono", 16000, 1}, Case{"48 kHz stereo", 48000, 2}}) {
        auto spy = std::make_shared<SpySpeech>();
        VoiceGatedSpeech gate(spy, std::make_unique<WhisperVoiceActivityReader>(voiceModel()));
        feed(gate, clip, c.frameRate, c.channels);
        ASSERT_FALSE(spy->appended.empty()) << c.name;
        expectContiguous(spy->appended);
        const Span loud = clip.loud.front();
        const double first = spy->appended.front().start;
        const double last = spy->appended.back().end;
        // The gate may cut at most 0.1 s of the loud part and keep at most 0.7 s around it. If
        // speech got loud at 1.05 s, the first frame could start anywhere from 0.35 s to 1.15 s.
        EXPECT_LE(first, loud.start + 0.1) << c.name;
        EXPECT_GE(last, loud.end - 0.1) << c.name;
        EXPECT_GE(first, loud.start - 0.7) << c.name;
        EXPECT_LE(last, loud.end + 0.7) << c.name;
        EXPECT_EQ(spy->finishes, 1);
    }
}

TEST_F(VoiceGatedSpeechWithDetector, APauseBetweenSentencesIsKeptWhole) {
    Clip clip;
    clip.addSilence(1.0);
    clip.addSpeech(sentence("good morning everyone"));
    clip.addSilence(2.0);
    clip.addSpeech(sentence("the testing started on monday"));
    clip.addSilence(1.0);
    auto spy = std::make_shared<SpySpeech>();
    VoiceGatedSpeech gate(spy, std::make_unique<WhisperVoiceActivityReader>(voiceModel()));
    feed(gate, clip);
    ASSERT_FALSE(spy->appended.empty());
    // The 2 s pause lies between the two loud parts, so frames without a gap from the first to the
    // last prove that it was kept.
    expectContiguous(spy->appended);
    EXPECT_LE(spy->appended.front().start, clip.loud.front().start + 0.1);
    EXPECT_GE(spy->appended.back().end, clip.loud.back().end - 0.1);
    EXPECT_LE(spy->appended.back().end, clip.loud.back().end + 0.7);
}

TEST_F(VoiceGatedSpeechWithDetector, SilenceAloneReachesNothing) {
    Clip clip;
    clip.addSilence(3.0);
    auto spy = std::make_shared<SpySpeech>();
    VoiceGatedSpeech gate(spy, std::make_unique<WhisperVoiceActivityReader>(voiceModel()));
    feed(gate, clip);
    EXPECT_TRUE(spy->appended.empty());
    // The recognizer is still finished once, although it was given no audio.
    EXPECT_EQ(spy->finishes, 1);
}

TEST(VoiceGatedSpeech, WithoutADetectorOrOnceItFailsEveryFrameGoesThroughInOrder) {
    Clip clip;
    clip.addSilence(1.0);
    struct Case {
        const char* name;
        std::unique_ptr<VoiceActivityReader> reader;
        std::size_t logLines;
    };
    std::vector<Case> cases;
    cases.push_back({"no detector", nullptr, 0});
    cases.push_back({"fails at once", std::make_unique<FailingReader>(1), 1});
    // Fails only after several pieces went well, so frames from before the failure must also come
    // through, and ahead of the later ones.
    cases.push_back({"fails later", std::make_unique<FailingReader>(10), 1});
    for (auto& c : cases) {
        LogCapture log;
        auto spy = std::make_shared<SpySpeech>();
        VoiceGatedSpeech gate(spy, std::move(c.reader));
        feed(gate, clip);
        // One second in 20 ms frames is 50, so none is lost and none is sent twice.
        ASSERT_EQ(spy->appended.size(), 50u) << c.name;
        EXPECT_EQ(spy->appended.front().start, 0.0) << c.name;
        expectContiguous(spy->appended);
        // The failure is logged once, not again for each frame that follows, and having no
        // detector from the start logs nothing.
        EXPECT_EQ(log.messages("dictation").size(), c.logLines) << c.name;
        EXPECT_EQ(spy->finishes, 1) << c.name;
    }
}

}  // namespace VoiceGatedSpeechTests
}  // namespace auren
