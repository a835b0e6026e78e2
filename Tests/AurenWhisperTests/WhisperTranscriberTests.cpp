#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenWhisper/WhisperTranscriber.hpp"
#include "ScriptedWhisperEngine.hpp"

namespace auren {
namespace WhisperTranscriberTests {

using testsupport::ScriptedWhisperEngine;
using testsupport::segmentOf;
using testsupport::spokenSegment;

constexpr std::int64_t rate = 16000;

// A transcriber over a scripted engine, and the request it is given.
struct Rig {
    ScriptedWhisperEngine* engine = nullptr;
    WhisperTranscriber transcriber;
    DeepTranscriptionRequest request;
    std::vector<double> progress;

    explicit Rig(std::size_t samples, float level = 0.2F,
                 bool withPrompt = WhisperTranscriber::decodesWithPrompt)
        : transcriber("tiny", makeEngine(), withPrompt) {
        request.samples.assign(samples, level);
    }

    std::unique_ptr<WhisperEngine> makeEngine() {
        auto scripted = std::make_unique<ScriptedWhisperEngine>();
        engine = scripted.get();
        return scripted;
    }

    std::vector<DeepTranscribedSegment> run(std::stop_token stopToken = {}) {
        engine->base = request.samples.data();
        return transcriber.transcribe(request, [this](double value) { progress.push_back(value); }, stopToken);
    }
};

std::vector<SampleRange> allSpans(const std::vector<ScriptedWhisperEngine::Call>& calls) {
    std::vector<SampleRange> spans;
    for (const auto& call : calls) spans.insert(spans.end(), call.spans.begin(), call.spans.end());
    return spans;
}

TEST(WhisperTranscriber, ThePlanDecidesWhatIsDecoded) {
    {
        Rig rig(0);
        EXPECT_TRUE(rig.run().empty());
        EXPECT_TRUE(rig.progress.empty()) << "no samples: progress is never called";
        EXPECT_TRUE(rig.engine->calls.empty());
    }
    {
        Rig rig(10 * rate);
        rig.request.recordedWords = {1.0, 2.0};
        EXPECT_TRUE(rig.run().empty());
        EXPECT_EQ(rig.progress, std::vector<double>{1.0}) << "no speech, two words: done once";
        EXPECT_TRUE(rig.engine->calls.empty());
    }
    {
        Rig rig(300 * rate);
        rig.request.recordedWords = {10.0, 30.0, 31.0, 250.0};
        rig.engine->script = [](SampleRange, bool, bool) { return WhisperResults{spokenSegment(2)}; };
        const auto segments = rig.run();
        EXPECT_EQ(allSpans(rig.engine->calls),
                  (std::vector<SampleRange>{{0, 320000}, {320000, 640000}, {3840000, 4160000}}))
            << "15 pieces of 20 s, only the three with a recorded word";
        ASSERT_EQ(rig.engine->calls.size(), 1U) << "one batch, no prompt: one decode";
        ASSERT_EQ(segments.size(), 3U);
        EXPECT_FLOAT_EQ(static_cast<float>(segments[2].start), 240.5F) << "times on the request's clock";
        EXPECT_FLOAT_EQ(static_cast<float>(segments[2].words[1].start), 240.8F);
        EXPECT_EQ(rig.transcriber.chunkCount(), 3);
    }
    // Gaps under 1 s are absorbed; a track that fits one 30 s window is one
    // span from its first speech to its last, however many chunks it has.
    struct Case {
        const char* name;
        std::size_t samples;
        std::vector<SampleRange> spans;
    };
    for (const Case& c : {Case{"40 s", 40 * rate, {{0, 108000}, {108000, 200000}}},
                          Case{"30 s: one window", 30 * rate, {{0, 200000}}},
                          Case{"18.75 s: one window", 300000, {{0, 200000}}}}) {
        Rig rig(c.samples);
        rig.engine->chunks = {{8000, 100000}, {108000, 200000}};
        rig.engine->script = [](SampleRange, bool, bool) { return WhisperResults{spokenSegment(1)}; };
        rig.run();
        EXPECT_EQ(allSpans(rig.engine->calls), c.spans) << c.name;
        EXPECT_EQ(rig.engine->calls.size(), 1U) << c.name;
    }
}

TEST(WhisperTranscriber, LanguagesTheEngineDoesNotKnowAreDetected) {
    for (const auto& [language, passed] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>>{
             {"fr", "fr"}, {"xx", std::nullopt}, {std::nullopt, std::nullopt}}) {
        Rig rig(2 * rate);
        rig.request.language = language;
        rig.engine->chunks = {{0, 2 * rate}};
        rig.engine->script = [](SampleRange, bool, bool) { return WhisperResults{spokenSegment(1)}; };
        rig.run();
        ASSERT_EQ(rig.engine->calls.size(), 1U);
        EXPECT_EQ(rig.engine->calls[0].language, passed) << language.value_or("none");
    }
}

TEST(WhisperTranscriber, EachSpanIsDecodedOnceWithThePromptIfAny) {
    struct Case {
        const char* name;
        std::string prompt;
        bool withPrompt;
        bool prompted;
    };
    for (const Case& c : {Case{"no prompt", "", true, false}, Case{"a prompt", "Alice Smith, Bob", true, true},
                          Case{"a prompt not decoded with", "Alice Smith, Bob", false, false}}) {
        Rig rig(40 * rate, 0.2F, c.withPrompt);
        rig.request.prompt = c.prompt;
        rig.engine->chunks = {{0, 2 * rate}, {4 * rate, 10 * rate}, {30 * rate, 38 * rate}};
        rig.engine->script = [](SampleRange, bool, bool) { return WhisperResults{spokenSegment(3)}; };
        const auto segments = rig.run();
        ASSERT_EQ(rig.engine->calls.size(), 1U) << c.name << ": one batch";
        EXPECT_EQ(rig.engine->calls[0].spans.size(), 3U) << c.name;
        EXPECT_EQ(rig.engine->calls[0].prompted, c.prompted) << c.name;
        EXPECT_EQ(segments.size(), 3U) << c.name;
        EXPECT_TRUE(rig.transcriber.chunkLog().empty()) << c.name;
        EXPECT_EQ(rig.transcriber.fallbacks(), 0) << c.name;
    }
}

TEST(WhisperTranscriber, ProgressRisesOnceForEverySpanDecoded) {
    struct Case {
        const char* name;
        std::string prompt;
        // Span decodes before the assembly, and where the first ones end.
        std::size_t decodes;
        double firstPassEnd;
    };
    const std::vector<Case> cases = {
        {"without a prompt: one decode a span", "", 3, 0.9},
        {"with a prompt: one decode a span too", "Alice Smith", 3, 0.9},
    };
    for (const Case& c : cases) {
        Rig rig(40 * rate);
        rig.request.prompt = c.prompt;
        rig.engine->chunks = {{0, 8 * rate}, {10 * rate, 12 * rate}, {16 * rate, 26 * rate}};
        std::size_t decoded = 0;
        rig.engine->script = [&decoded](SampleRange, bool, bool) {
            ++decoded;
            return WhisperResults{spokenSegment(3)};
        };
        std::vector<std::size_t> decodedAtReport;
        std::vector<double> values;
        rig.engine->base = rig.request.samples.data();
        rig.transcriber.transcribe(rig.request, [&](double value) {
            values.push_back(value);
            decodedAtReport.push_back(decoded);
        }, {});
        ASSERT_EQ(values.size(), c.decodes + 1) << c.name;
        EXPECT_DOUBLE_EQ(values.back(), 1.0) << c.name;
        for (std::size_t index = 0; index < c.decodes; ++index) {
            EXPECT_EQ(decodedAtReport[index], index + 1) << c.name << ": a report after each span";
            if (index > 0) EXPECT_GT(values[index], values[index - 1]) << c.name;
        }
        EXPECT_DOUBLE_EQ(values[2], c.firstPassEnd) << c.name << ": the first decodes end their share";
        EXPECT_DOUBLE_EQ(values[c.decodes - 1], 0.9) << c.name;
        EXPECT_DOUBLE_EQ(values[0], c.firstPassEnd * 8.0 / 20.0) << c.name << ": shares by the spans' lengths";
    }
}

TEST(WhisperTranscriber, EmptySpansAreHalvedOrMarkedUnheard) {
    {
        // 10 s with a recorded word, silent at 4.5 s: halved there, the
        // halves decoded together, once.
        Rig rig(10 * rate);
        std::fill(rig.request.samples.begin() + 72000, rig.request.samples.begin() + 73600, 0.0F);
        rig.request.recordedWords = {2.0};
        rig.request.prompt = "Murmel";
        rig.engine->chunks = {{0, 10 * rate}};
        rig.engine->script = [](SampleRange span, bool, bool) {
            return span.end - span.start == 10 * rate ? WhisperResults{} : WhisperResults{spokenSegment(2)};
        };
        const auto segments = rig.run();
        const auto batches = rig.engine->batches();
        ASSERT_EQ(batches.size(), 2U);
        EXPECT_EQ(batches[1].spans, (std::vector<SampleRange>{{0, 72800}, {72800, 160000}}));
        EXPECT_TRUE(batches[0].prompted && batches[1].prompted);
        EXPECT_EQ(rig.transcriber.splits(), 1);
        ASSERT_EQ(segments.size(), 2U);
        EXPECT_FLOAT_EQ(static_cast<float>(segments[1].start), 4.55F + 0.5F);
    }
    {
        Rig rig(6 * rate);
        rig.request.recordedWords = {2.0};
        rig.engine->chunks = {{0, 6 * rate}};
        const auto segments = rig.run();
        EXPECT_EQ(rig.engine->calls.size(), 1U) << "6 s is not halved";
        EXPECT_EQ(segments, (std::vector<DeepTranscribedSegment>{{"", 0.0, 6.0, {}, true}}));
    }
    {
        // 40 s of loud sound that never decodes: halved at depth 0 and 1, and
        // the four depth-2 pieces (one of them 22 s long) marked unheard.
        Rig rig(40 * rate);
        rig.engine->chunks = {{0, 40 * rate}};
        const auto segments = rig.run();
        EXPECT_EQ(rig.transcriber.splits(), 3);
        ASSERT_EQ(segments.size(), 4U);
        EXPECT_TRUE(std::all_of(segments.begin(), segments.end(), [](const auto& s) { return s.unheard; }));
        EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [](const auto& s) { return s.end - s.start >= 8.0; }));
        EXPECT_DOUBLE_EQ(segments.back().end, 40.0);
    }
    {
        Rig rig(10 * rate, 0.001F);  // -60 dB
        rig.engine->chunks = {{0, 10 * rate}};
        EXPECT_TRUE(rig.run().empty()) << "quiet, no recorded word: no marker";
        EXPECT_EQ(rig.transcriber.splits(), 0);
    }
}

TEST(WhisperTranscriber, SegmentsAreClippedToTheirSpanAndSortedWithMarkers) {
    Rig rig(40 * rate);
    rig.request.recordedWords = {7.0};
    rig.engine->chunks = {{0, 5 * rate}, {5 * rate, 11 * rate}, {11 * rate, 15 * rate}};
    rig.engine->script = [](SampleRange span, bool, bool) {
        if (span.start == 5 * rate) return WhisperResults{};
        WhisperSegment overrun = segmentOf({" one", " two", " three"}, 3.5F);
        overrun.words[1].start = 4.9F;
        overrun.words[1].end = 5.3F;
        overrun.words[2].start = 5.4F;
        overrun.words[2].end = 5.8F;
        return WhisperResults{overrun};
    };
    const auto segments = rig.run();
    ASSERT_EQ(segments.size(), 3U);
    EXPECT_EQ(segments[0].text, "one") << "rebuilt from the kept words, trimmed";
    EXPECT_FALSE(segments[0].unheard);
    EXPECT_TRUE(segments[1].unheard);
    EXPECT_DOUBLE_EQ(segments[1].start, 5.0);
    EXPECT_DOUBLE_EQ(segments[1].end, 11.0);
    EXPECT_FLOAT_EQ(static_cast<float>(segments[2].start), 14.5F);
}

TEST(WhisperTranscriber, SpansThatFailTwiceFailTheWholeCall) {
    Rig rig(80 * rate);
    rig.engine->chunks = {{198400, 198400 + 2 * rate}, {400000, 400000 + 2 * rate}, {1209600, 1209600 + 2 * rate}};
    int retriesOfTheMiddle = 0;
    rig.engine->script = [&](SampleRange span, bool, bool alone) {
        if (span.start == 400000) {
            if (!alone) throw std::runtime_error("busy");
            ++retriesOfTheMiddle;
            return WhisperResults{spokenSegment(2)};
        }
        if (span.start == 198400 || span.start == 1209600) throw std::runtime_error("the decoder broke");
        return WhisperResults{spokenSegment(2)};
    };
    LogCapture log;
    try {
        rig.run();
        FAIL() << "no error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::incomplete);
        EXPECT_EQ(error.message(),
                  "2 stretches of audio (from 12 s, 76 s) could not be transcribed, so the transcript would leave it out.");
    }
    EXPECT_EQ(retriesOfTheMiddle, 1) << "a span that fails once is decoded alone once more";
    EXPECT_EQ(rig.engine->calls.size(), 4U) << "one batch, three retries";
    EXPECT_EQ(log.messages("whisper"),
              (std::vector<std::string>{"Deep transcription: a chunk at 12 s could not be decoded: the decoder broke",
                                        "Deep transcription: a chunk at 75 s could not be decoded: the decoder broke"}));
    EXPECT_EQ(WhisperTranscriber::incompleteMessage({std::nullopt}),
              "1 stretch of audio (from ?) could not be transcribed, so the transcript would leave it out.");
}

TEST(WhisperTranscriber, AStopEndsTheCallAfterTheBatch) {
    Rig rig(5 * rate);
    rig.engine->chunks = {{0, 5 * rate}};
    std::stop_source stop;
    rig.engine->script = [](SampleRange, bool, bool) -> WhisperResults { throw std::runtime_error("aborted"); };
    rig.engine->duringBatch = [&] { stop.request_stop(); };
    EXPECT_THROW(rig.run(stop.get_token()), CancellationError);
    EXPECT_EQ(rig.engine->calls.size(), 1U) << "no retry after a stop";
}

TEST(WhisperTranscriber, PromptTokensAreTheTextTokensOfTheSpacedTrimmedPrompt) {
    Rig rig(0);
    EXPECT_EQ(rig.transcriber.promptTokenCount("  Alice \n"), 5) << "' Alice' without its special first token";
    rig.engine->special = std::nullopt;
    try {
        rig.transcriber.promptTokenCount("Alice");
        FAIL() << "no error";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::unavailable);
        EXPECT_EQ(error.message(), "The model's tokenizer is not loaded.");
    }
    EXPECT_EQ(rig.transcriber.engine(), "whisper:tiny");
}

}  // namespace WhisperTranscriberTests
}  // namespace auren
