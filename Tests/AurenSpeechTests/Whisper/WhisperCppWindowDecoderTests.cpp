/*
 * Checks a Whisper window decoder at three levels: the encoder context computed from a sample
 * count, single decodes of a 3 s window, and decodes driven by an analyzer on live input. The
 * tests that run the model share one lazily built fixture, which holds synthesized speech and a
 * tiny model file. The live tests feed the analyzer through a callback and synchronise with it
 * through a mutex and a condition variable. Their two-minute waits are upper limits, so a normal
 * run goes on as soon as the awaited state is reached.
 */
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace WhisperCppWindowDecoderTests {

// The expected values fit one position per 320 samples, rounded up, plus 16, held between 64 and
// 1500. One second gives 50 + 16 = 66 and 15 s gives 750 + 16 = 766; a single further sample
// starts a new position, hence 767. Zero samples would give 16 and are raised to 64, while 30 s
// would give 1516 and is cut to 1500.
TEST(WhisperCppWindowDecoder, TheEncoderContextFollowsTheWindowNotThirtySeconds) {
    struct ContextCase {
        std::size_t samples;
        int positions;
    };
    for (const auto& c : {ContextCase{0, 64}, ContextCase{16000, 66}, ContextCase{16000 * 15, 766},
                          ContextCase{16000 * 15 + 1, 767}, ContextCase{16000 * 29, 1466}, ContextCase{16000 * 30, 1500},
                          ContextCase{16000 * 60, 1500}}) {
        EXPECT_EQ(WhisperCppWindowDecoder::audioContext(c.samples), c.positions) << c.samples;
    }
}

}  // namespace WhisperCppWindowDecoderTests
}  // namespace auren

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "SpeechTestSupport.hpp"
#include "Support/CountedCores.hpp"
#include "Whisper/WhisperSpeechTestSupport.hpp"

namespace auren {
namespace WhisperCppWindowDecoderTests {

using namespace auren::testsupport;

// About 20 s of flite speech (the test sentence four times, 2 s of silence
// after each) at 16 kHz, and the tiny model, made once.
struct TinyWhisperSpeech {
    // Declared before the model path because that path's initializer uses it; members are
    // initialized in declaration order. It is also destroyed last.
    TemporaryFolder folder;
    Sound speech;
    fs::path model = folder / "tiny.bin";

    TinyWhisperSpeech() {
        quietWhisper();
        writeRepeatedSpeech(folder / "speech.wav", testSentence, 4);
        speech = readSound(folder / "speech.wav");
        TinyWhisperModel::write(model);
    }

    // A function-local static: the first caller builds the fixture, later tests reuse it, and it
    // lives until the program exits. Tests must therefore leave the speech and the model file as
    // they found them.
    static TinyWhisperSpeech& shared() {
        static TinyWhisperSpeech made;
        return made;
    }

    // The speech as live inputs of 100 ms.
    std::vector<AnalyzerInput> inputs() const {
        std::vector<AnalyzerInput> made;
        // Steps through the samples without overlap; the last input is shorter when the length is
        // not a multiple of 1600. For example, 4000 samples become inputs of 1600, 1600 and 800,
        // starting at 0, 0.1 and 0.2 s.
        for (std::size_t offset = 0; offset < speech.samples.size(); offset += 1600) {
            const std::size_t end = std::min(speech.samples.size(), offset + 1600);
            made.push_back({std::vector<float>(speech.samples.begin() + static_cast<std::ptrdiff_t>(offset),
                                               speech.samples.begin() + static_cast<std::ptrdiff_t>(end)),
                            WhisperAnalyzer::sampleRate, static_cast<double>(offset) / WhisperAnalyzer::sampleRate});
        }
        return made;
    }
};

TEST(WhisperCppWindowDecoder, TheTinyModelsWordsLieInTheirWindowWithProbabilities) {
    auto& fixture = TinyWhisperSpeech::shared();
    WhisperCppWindowDecoder decoder(WhisperModelContext::load(fixture.model), tinyWhisperSettings().decoder);
    // The span owns nothing: it points into the shared fixture, which outlives the decoder. The
    // speech must hold at least 48000 samples, and those 3 s are the upper bound for the word ends
    // below.
    const std::span<const float> samples(fixture.speech.samples.data(), 16000 * 3);
    const auto words = decoder.decode({samples, 0, "fr", "Murmel, Sarah"}, {});
    ASSERT_FALSE(words.empty());
    for (const auto& word : words) {
        EXPECT_FALSE(word.text.empty());
        EXPECT_GE(word.start, 0.0);
        EXPECT_LE(word.start, word.end);
        EXPECT_LE(word.end, 3.0);
        EXPECT_GE(word.probability, 0.0);
        EXPECT_LE(word.probability, 1.0);
    }
    // The stop is requested before the decode starts, so the expected exception does not depend on
    // timing.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(decoder.decode({samples, 0, "fr", ""}, stopped.get_token()), CancellationError);
}

TEST(WhisperCppWindowDecoder, EachWindowTakesTheThreadsTheBudgetGivesThenAndGivesThemBack) {
    auto& fixture = TinyWhisperSpeech::shared();
    testsupport::CountedCores cores;
    // The budget is declared before the decoder because the decoder's settings carry a pointer to
    // it; it has to outlive the decoder.
    ThreadBudget budget(cores.sampler());
    WhisperCppWindowSettings settings = tinyWhisperSettings().decoder;
    settings.threads = 0;
    settings.budget = &budget;
    WhisperCppWindowDecoder decoder(WhisperModelContext::load(fixture.model), settings);
    const std::span<const float> samples(fixture.speech.samples.data(), 16000 * 3);
    const auto quiet = decoder.decode({samples, 0, "en", ""}, {});
    const int afterFirst = cores.samples;
    EXPECT_GE(afterFirst, 1) << "the first window read the cores";
    // Busy loops on three of the four cores: the next window runs on the
    // one left, and still hears words.
    ASSERT_FALSE(quiet.empty());
    cores.busy = {1, 1, 1, 0};
    EXPECT_FALSE(decoder.decode({samples, 0, "en", ""}, {}).empty());
    EXPECT_GT(cores.samples, afterFirst) << "every window reads the cores again";
    // No window holds threads once it has returned.
    cores.busy = {0, 0, 0, 0};
    EXPECT_EQ(budget.take(0).threads(), 4);
}

TEST(WhisperCppWindowDecoder, ResultsArriveWhileAudioIsStillAppendedAndFinishingEndsThem) {
    auto& fixture = TinyWhisperSpeech::shared();
    const auto platform = SpeechPlatform::whisper(whisperModelsAt(fixture.folder.path()), tinyWhisperSettings());
    installTinyLiveModel(fixture.folder.path());
    TranscriberOptions options = TranscriberPreset::timeIndexedProgressiveTranscription();
    options.attributes.insert(AttributeOption::transcriptionConfidence);
    const std::shared_ptr<SpeechAnalyzer> analyzer =
        platform.makeAnalyzer(Module{SpeechBackend::speech, "en-GB", options});

    const auto inputs = fixture.inputs();
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<SpeechResult> results;
    std::size_t handedOut = 0;
    // Stays empty until a result arrives, which keeps "no result at all" apart from a first result
    // at any input count.
    std::optional<std::size_t> handedOutAtFirstResult;
    bool ended = false;

    // Reads results on its own thread, since the feeding callback below waits for one. The lock is
    // taken only after nextResult returns, so the callback can go on handing out inputs while the
    // reader waits.
    std::jthread reader([&] {
        while (auto result = analyzer->nextResult({})) {
            std::lock_guard lock(mutex);
            if (!handedOutAtFirstResult) handedOutAtFirstResult = handedOut;
            results.push_back(*result);
            changed.notify_all();
        }
        std::lock_guard lock(mutex);
        ended = true;
        changed.notify_all();
    });
    analyzer->start([&](std::stop_token) -> std::optional<AnalyzerInput> {
        std::unique_lock lock(mutex);
        // Half the audio goes in; the rest waits for the first result (the
        // bound only keeps a broken analysis from hanging the test).
        if (handedOut == inputs.size() / 2)
            changed.wait_for(lock, std::chrono::minutes(2), [&] { return !results.empty() || ended; });
        if (handedOut == inputs.size()) return std::nullopt;
        return inputs[handedOut++];
    });
    analyzer->finalizeAndFinishThroughEndOfInput();
    // The join returns once the reader has seen the end of the results; from here on the results
    // can be read without the lock.
    reader.join();

    ASSERT_TRUE(handedOutAtFirstResult);
    // Had the first result come only after the last input was handed out, both numbers would be
    // equal and this would fail.
    EXPECT_LT(*handedOutAtFirstResult, inputs.size());
    EXPECT_TRUE(ended);
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(results.back().isFinal);
    ResultCollector collector([](const TranscriptUpdate&) {});
    for (const auto& result : results) collector.accept(result);
    collector.finalSegments();
    EXPECT_EQ(collector.counters().droppedFinalResults, 0);
}

// Forwards to the real decoder and counts the decodes that returned.
class CountingWindowDecoder final : public WhisperWindowDecoder {
public:
    // Held through a shared pointer by both the decoder and the test, so the count can still be
    // read after the analyzer and its decoder are gone.
    struct Counts {
        std::mutex mutex;
        std::condition_variable changed;
        int returned = 0;

        // Takes the mutex itself, so a caller must not already hold it.
        int value() {
            std::lock_guard lock(mutex);
            return returned;
        }
    };

    CountingWindowDecoder(std::unique_ptr<WhisperWindowDecoder> inner, std::shared_ptr<Counts> counts)
        : inner_(std::move(inner)), counts_(std::move(counts)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token token) override {
        // A decode that throws leaves here, before the count is raised, so a cancelled window is
        // not counted.
        auto words = inner_->decode(window, token);
        std::lock_guard lock(counts_->mutex);
        ++counts_->returned;
        counts_->changed.notify_all();
        return words;
    }

private:
    std::unique_ptr<WhisperWindowDecoder> inner_;
    std::shared_ptr<Counts> counts_;
};

TEST(WhisperCppWindowDecoder, CancellingEndsTheAnalysisWithinTheRunningDecode) {
    auto& fixture = TinyWhisperSpeech::shared();
    auto counts = std::make_shared<CountingWindowDecoder::Counts>();
    auto analyzer = std::make_shared<WhisperAnalyzer>(
        Module{SpeechBackend::speech, "fr-FR", TranscriberPreset::timeIndexedProgressiveTranscription()}, "fr",
        std::make_unique<CountingWindowDecoder>(
            std::make_unique<WhisperCppWindowDecoder>(WhisperModelContext::load(fixture.model),
                                                      tinyWhisperSettings().decoder),
            counts));
    // The speech over and over: the input never ends by itself.
    const auto inputs = std::make_shared<std::vector<AnalyzerInput>>(fixture.inputs());
    auto next = std::make_shared<std::size_t>(0);
    analyzer->start([inputs, next](std::stop_token) -> std::optional<AnalyzerInput> {
        AnalyzerInput input = (*inputs)[*next % inputs->size()];
        // Replaces the stored start time so that time keeps rising when the speech repeats: with
        // 200 inputs, the 201st is input 0 again but starts at 20.0 s.
        input.startTime = static_cast<double>(*next) * 0.1;
        ++*next;
        return input;
    });
    {
        // Two decodes in (the bound only keeps a broken analysis from hanging the test).
        std::unique_lock lock(counts->mutex);
        ASSERT_TRUE(counts->changed.wait_for(lock, std::chrono::minutes(2), [&] { return counts->returned >= 2; }));
    }
    const int returnedBeforeCancel = counts->value();
    analyzer->cancelAndFinishNow();
    EXPECT_EQ(analyzer->nextResult({}), std::nullopt);
    // Must come before the last count is read; with the thread joined, no decode can still raise
    // it. From 2 decodes before the cancel, 3 passes and 4 fails.
    analyzer.reset();  // joins the analysis thread
    // At most the decode running when the cancel came ended normally.
    EXPECT_LE(counts->value() - returnedBeforeCancel, 1);
}

}  // namespace WhisperCppWindowDecoderTests
}  // namespace auren

