/*
 * Runs WhisperTranscriber over an engine that answers from a script, and checks which stretches of
 * audio are decoded, with which prompts, and what becomes of the answers: segment times, progress,
 * unheard markers, retries and errors. A test builds a Rig, fills in the request, the engine's
 * chunks and its script, calls run(), and then reads the calls the engine recorded. Those settings
 * must be in place before run(), which hands the samples to the transcriber. Spans are counted in
 * samples from the start of the track, while words and segments are timed in seconds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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

// Samples per second: 40 * rate is a track of 40 s, and a sample index divided by rate is a time
// in seconds.
constexpr std::int64_t rate = 16000;

// A transcriber over a scripted engine, and the request it is given.
struct Rig {
    // Points into the engine that the transcriber owns. It must stay declared before transcriber:
    // makeEngine() sets it while transcriber is being initialized, and as a later member it would
    // be reset to null afterwards.
    ScriptedWhisperEngine* engine = nullptr;
    WhisperTranscriber transcriber;
    DeepTranscriptionRequest request;
    std::vector<double> progress;

    // Fills the track with one constant level, so it has no pause unless a test writes zeros into
    // it. The two flags default to the transcriber's own constants, so tests that leave them out
    // follow the shipped behaviour.
    explicit Rig(std::size_t samples, float level = 0.2F,
                 bool withPrompt = WhisperTranscriber::decodesWithPrompt,
                 bool withPreviousText = WhisperTranscriber::decodesWithPreviousText)
        : transcriber("tiny", makeEngine(), withPrompt, withPreviousText) {
        request.samples.assign(samples, level);
    }

    // The raw pointer is taken before ownership moves to the transcriber, so tests can still
    // script and inspect the engine.
    std::unique_ptr<WhisperEngine> makeEngine() {
        auto scripted = std::make_unique<ScriptedWhisperEngine>();
        engine = scripted.get();
        return scripted;
    }

    // The base address is set right before the call, when the request's samples are final;
    // resizing them later could move the buffer. Progress values are appended, so a second run on
    // the same Rig would add to those of the first.
    std::vector<DeepTranscribedSegment> run(std::stop_token stopToken = {}) {
        engine->base = request.samples.data();
        return transcriber.transcribe(request, [this](double value) { progress.push_back(value); }, stopToken);
    }
};

// Joins the spans in the order of the calls and loses which call held which, so tests that care
// about batching also check the number of calls.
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
        Rig rig(40 * rate);
        // Two recorded words are too few to have a track decoded in which the detector finds no
        // speech; the block below does the same with four words and gets decoded.
        rig.request.recordedWords = {1.0, 2.0};
        EXPECT_TRUE(rig.run().empty());
        EXPECT_EQ(rig.progress, std::vector<double>{1.0}) << "no speech, two words: done once";
        EXPECT_TRUE(rig.engine->calls.empty());
    }
    {
        Rig rig(300 * rate);
        // Pieces are 320000 samples long. The word at 10 s lies in the first piece, those at 30
        // and 31 s share the second, and 250 s falls in piece 12 counted from zero, which starts
        // at 12 * 320000 = 3840000.
        rig.request.recordedWords = {10.0, 30.0, 31.0, 250.0};
        rig.engine->script = [](SampleRange, bool, bool) { return WhisperResults{spokenSegment(2)}; };
        const auto segments = rig.run();
        EXPECT_EQ(allSpans(rig.engine->calls),
                  (std::vector<SampleRange>{{0, 320000}, {320000, 640000}, {3840000, 4160000}}))
            << "15 pieces of 20 s, only the three with a recorded word";
        ASSERT_EQ(rig.engine->calls.size(), 1U) << "one batch, no prompt: one decode";
        ASSERT_EQ(segments.size(), 3U);
        // The piece starts at 240 s and the scripted segment 0.5 s into its span; its second word
        // follows 0.3 s later.
        EXPECT_FLOAT_EQ(static_cast<float>(segments[2].start), 240.5F) << "times on the request's clock";
        EXPECT_FLOAT_EQ(static_cast<float>(segments[2].words[1].start), 240.8F);
        EXPECT_EQ(rig.transcriber.chunkCount(), 3);
    }
    // Gaps under 1 s are absorbed; a track that fits one 30 s window is one
    // span, the whole track, however many chunks it has.
    struct Case {
        const char* name;
        std::size_t samples;
        std::vector<SampleRange> spans;
    };
    // In the 40 s case the 8000 samples before the first chunk and between the two are half a
    // second each, so the first span grows to 0 and up to 108000. The 27.5 s after sample 200000
    // are too long to absorb and are not decoded.
    for (const Case& c : {Case{"40 s", 40 * rate, {{0, 108000}, {108000, 200000}}},
                          Case{"30 s: one window", 30 * rate, {{0, 30 * rate}}},
                          Case{"18.75 s: one window", 300000, {{0, 300000}}}}) {
        Rig rig(c.samples);
        rig.engine->chunks = {{8000, 100000}, {108000, 200000}};
        rig.engine->script = [](SampleRange, bool, bool) { return WhisperResults{spokenSegment(1)}; };
        rig.run();
        EXPECT_EQ(allSpans(rig.engine->calls), c.spans) << c.name;
        EXPECT_EQ(rig.engine->calls.size(), 1U) << c.name;
    }
}

// Up to and including 30 s the detector's chunks have no influence, so speech it would miss is
// still decoded; one sample more brings the detector back.
TEST(WhisperTranscriber, ATrackThatFitsOneWindowIsDecodedWholeOnceWithoutTheDetector) {
    struct Case {
        const char* name;
        std::size_t samples;
        std::vector<SampleRange> chunks;
        std::string prompt;
        int detectorPasses;
        std::vector<SampleRange> spans;
    };
    const std::vector<Case> cases = {
        {"a second of speech", rate, {{0, rate}}, "", 0, {{0, rate}}},
        {"18.75 s, speech the detector would miss", 300000, {}, "", 0, {{0, 300000}}},
        {"29 s with a vocabulary, five chunks", 29 * rate,
         {{0, 5 * rate}, {6 * rate, 11 * rate}, {12 * rate, 17 * rate}, {18 * rate, 23 * rate}, {24 * rate, 29 * rate}},
         "Murmel",
         0,
         {{0, 29 * rate}}},
        {"exactly 30 s", 30 * rate, {{rate, 2 * rate}}, "", 0, {{0, 30 * rate}}},
        {"a sample past 30 s: the detector's spans", 30 * rate + 1, {{rate, 2 * rate}}, "", 1, {{rate, 2 * rate}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.samples);
        rig.request.prompt = c.prompt;
        rig.engine->chunks = c.chunks;
        rig.engine->script = [](SampleRange span, bool, bool) {
            // Places the second word, 0.3 s after the first, half a second before the span's end.
            // In the last case the span runs from 1 s to 2 s: the segment starts at 0.2 s and the
            // word at 0.5 s within it, which is 1.5 s on the track.
            return WhisperResults{segmentOf({" one", " two"}, static_cast<float>(span.end - span.start) / rate - 0.8F)};
        };
        const auto segments = rig.run();
        EXPECT_EQ(rig.engine->chunkCalls, c.detectorPasses);
        ASSERT_EQ(rig.engine->calls.size(), 1U) << "one decode";
        EXPECT_EQ(rig.engine->calls[0].spans, c.spans);
        EXPECT_EQ(rig.engine->calls[0].prompted, !c.prompt.empty());
        EXPECT_EQ(rig.transcriber.chunkCount(), 1);
        // The words keep their times on the track's clock.
        ASSERT_EQ(segments.size(), 1U);
        ASSERT_EQ(segments[0].words.size(), 2U);
        EXPECT_FLOAT_EQ(static_cast<float>(segments[0].words[1].start),
                        static_cast<float>(c.spans[0].end) / rate - 0.5F);
        EXPECT_EQ(rig.progress, (std::vector<double>{0.9, 1.0})) << "the span, then the assembly";
    }
}

TEST(WhisperTranscriber, LanguagesTheEngineDoesNotKnowAreDetected) {
    // An unknown code reaches the engine as no language, just like a request without one, and does
    // not fail the call.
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
        // The third case has a prompt in the request but a transcriber built not to use it, so the
        // engine must see none.
        Rig rig(40 * rate, 0.2F, c.withPrompt);
        rig.request.prompt = c.prompt;
        // The pauses of 2 s and 20 s are longer than the one second that is absorbed, which keeps
        // three separate spans.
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

// The scripted engine's tokens of `text`: one a character.
std::vector<std::int32_t> charactersOf(const std::string& text) {
    std::vector<std::int32_t> tokens;
    // The cast keeps bytes above 127 from becoming negative tokens where char is signed.
    for (const char c : text) tokens.push_back(static_cast<unsigned char>(c));
    return tokens;
}

// `count` words of nine letters each, running through the alphabet.
std::vector<std::string> variedWords(int count) {
    std::vector<std::string> words;
    for (int index = 0; index < count; ++index) {
        std::string word = " ";
        // The letters run on from word to word: " abcdefghi", " jklmnopqr", " stuvwxyza". The text
        // must vary, since a word said over and over would not be carried to the next span.
        for (int letter = 0; letter < 9; ++letter) word += static_cast<char>('a' + (index * 9 + letter) % 26);
        words.push_back(word);
    }
    return words;
}

// The spans of a batch are decoded in turn, so the prompt of a later span can hold the text of
// earlier ones. The script varies only the first span's outcome; the checks then follow its effect
// on the second and third prompts.
TEST(WhisperTranscriber, EachSpanIsPromptedWithTheTextOfTheSpanBeforeItUnlessThatOneWentWrong) {
    const std::vector<std::int32_t> murmel = charactersOf("Murmel");
    WhisperSegment caption = segmentOf({" [Music]"});
    WhisperSegment unlikely = segmentOf({" alpha", " beta"});
    // Low probabilities on the words are enough to keep the text out of the next prompt, though
    // the words themselves are the same as in the first case.
    for (WhisperTimedWord& word : unlikely.words) word.probability = 0.2F;
    std::vector<std::string> repeated(40, " the");
    WhisperSegment longText = segmentOf(variedWords(30));
    std::string longWords;
    for (const std::string& word : variedWords(30)) longWords += word;
    std::vector<std::int32_t> longPrompt = murmel;
    // The text is carried without its leading space, so 30 words of ten characters make 299
    // tokens.
    const std::vector<std::int32_t> longTokens = charactersOf(longWords.substr(1));
    // A prompt holds at most 223 tokens. The vocabulary's 6 are kept whole and the text gets the
    // remaining 217, taken from its end, so the words nearest to the next span survive.
    longPrompt.insert(longPrompt.end(), longTokens.end() - (223 - 6), longTokens.end());
    struct Case {
        const char* name;
        std::string prompt;
        std::optional<WhisperSegment> first;  // none: the first span fails in the batch
        bool withPreviousText;
        // The prompt expected for the second span; no value means that it is decoded without one.
        std::optional<std::vector<std::int32_t>> second;
    };
    // The text follows the vocabulary directly, with no separator between them: 6 tokens, then the
    // 10 of "alpha beta".
    std::vector<std::int32_t> murmelAlphaBeta = murmel;
    for (const std::int32_t token : charactersOf("alpha beta")) murmelAlphaBeta.push_back(token);
    const std::vector<Case> cases = {
        {"after the vocabulary", "Murmel", segmentOf({" alpha", " beta"}), true, murmelAlphaBeta},
        {"without a vocabulary", "", segmentOf({" alpha", " beta"}), true, charactersOf("alpha beta")},
        {"not decoded with it", "Murmel", segmentOf({" alpha", " beta"}), false, murmel},
        {"a caption of a sound", "Murmel", caption, true, murmel},
        {"unlikely words", "Murmel", unlikely, true, murmel},
        {"a word said over and over", "Murmel", segmentOf(repeated), true, murmel},
        {"a failed decode", "Murmel", std::nullopt, true, murmel},
        {"the end of a long text, after the vocabulary", "Murmel", longText, true, longPrompt},
        {"nothing to carry, no vocabulary", "", caption, true, std::nullopt},
    };
    for (const Case& c : cases) {
        Rig rig(40 * rate, 0.2F, true, c.withPreviousText);
        rig.request.prompt = c.prompt;
        rig.engine->chunks = {{0, 2 * rate}, {4 * rate, 10 * rate}, {30 * rate, 38 * rate}};
        rig.engine->script = [&c](SampleRange span, bool, bool alone) {
            if (span.start != 0) return WhisperResults{spokenSegment(3)};
            // Fails only within the batch. The retry alone succeeds, but its text comes too late
            // for the second span, which is why that case expects the vocabulary by itself.
            if (!c.first && !alone) throw std::runtime_error("failed");
            return WhisperResults{c.first.value_or(spokenSegment(1))};
        };
        rig.run();
        // Batches are read here and not calls, because in the failed case the retry of the first
        // span is one more call.
        const auto batches = rig.engine->batches();
        ASSERT_EQ(batches.size(), 1U) << c.name;
        ASSERT_EQ(batches[0].prompts.size(), 3U) << c.name;
        EXPECT_EQ(batches[0].prompts[0], c.prompt.empty() ? std::nullopt : std::optional(murmel)) << c.name;
        EXPECT_EQ(batches[0].prompts[1], c.second) << c.name;
        // The third: the text that prompted the second, then the second's
        // words, the vocabulary first and the text cut to fit.
        const std::vector<std::int32_t> vocabulary = c.prompt.empty() ? std::vector<std::int32_t>{} : murmel;
        std::vector<std::int32_t> history = c.second.value_or(std::vector<std::int32_t>{});
        // Strips the vocabulary from the front of the second prompt to leave the carried text.
        // This relies on each case with a vocabulary expecting a second prompt that begins with
        // it; without one nothing is erased.
        history.erase(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(vocabulary.size()));
        for (const std::int32_t token : charactersOf("w0 w1 w2")) history.push_back(token);
        std::optional<std::vector<std::int32_t>> third = vocabulary;
        // In the long case the history is 217 tokens plus the 8 of "w0 w1 w2", 225 in all, with
        // room for 217: the 8 oldest tokens drop out.
        const std::size_t room = std::min(history.size(), 223 - vocabulary.size());
        third->insert(third->end(), history.end() - static_cast<std::ptrdiff_t>(room), history.end());
        // Without previous text the computed history does not apply, and the third span gets the
        // vocabulary like the others.
        if (!c.withPreviousText) third = murmel;
        EXPECT_EQ(batches[0].prompts[2], third) << c.name << ": the text before the span right before, and its";
    }
    // Where the engine has timestamp tokens, each kept segment's text is
    // carried between the timestamps of its start and end, as the decoder
    // wrote it.
    Rig rig(40 * rate);
    // The token that stands for 0 s; later times count up from it in steps of 0.02 s.
    rig.engine->timestamps = 50364;
    rig.engine->chunks = {{0, 2 * rate}, {4 * rate, 10 * rate}, {30 * rate, 38 * rate}};
    rig.engine->script = [](SampleRange span, bool, bool) {
        if (span.start != 0) return WhisperResults{spokenSegment(3)};
        WhisperSegment first = segmentOf({" alpha"}, 0.5F);
        // The word's end is moved along with the segment's, so that both give the same time for
        // the end of the text.
        first.end = first.words[0].end = 1.0F;
        WhisperSegment second = segmentOf({" beta"}, 1.0F);
        second.end = second.words[0].end = 1.5F;
        return WhisperResults{first, second};
    };
    rig.run();
    // 0.5 s is 25 steps of 0.02 s. The prompt starts with a timestamp because this request has no
    // vocabulary.
    std::vector<std::int32_t> written = {50364 + 25};
    for (const std::int32_t token : charactersOf("alpha")) written.push_back(token);
    // Two equal tokens in a row are right here: the first segment ends at 1.0 s and the second
    // starts there, and each writes its own timestamp.
    written.insert(written.end(), {50364 + 50, 50364 + 50});
    for (const std::int32_t token : charactersOf("beta")) written.push_back(token);
    written.push_back(50364 + 75);
    ASSERT_EQ(rig.engine->batches().size(), 1U);
    EXPECT_EQ(rig.engine->batches()[0].prompts.at(1), std::optional(written));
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
        // The script runs once for each span, so the count tells how many spans were decoded by
        // the time of a progress report.
        rig.engine->script = [&decoded](SampleRange, bool, bool) {
            ++decoded;
            return WhisperResults{spokenSegment(3)};
        };
        std::vector<std::size_t> decodedAtReport;
        std::vector<double> values;
        // run() is bypassed to pass a callback of its own, so the base address that it would set
        // has to be set here.
        rig.engine->base = rig.request.samples.data();
        rig.transcriber.transcribe(rig.request, [&](double value) {
            values.push_back(value);
            decodedAtReport.push_back(decoded);
        }, {});
        ASSERT_EQ(values.size(), c.decodes + 1) << c.name;
        EXPECT_DOUBLE_EQ(values.back(), 1.0) << c.name;
        for (std::size_t index = 0; index < c.decodes; ++index) {
            // Reports come as the spans finish; if they came after the batch, the first would
            // already see a count of 3.
            EXPECT_EQ(decodedAtReport[index], index + 1) << c.name << ": a report after each span";
            if (index > 0) EXPECT_GT(values[index], values[index - 1]) << c.name;
        }
        EXPECT_DOUBLE_EQ(values[2], c.firstPassEnd) << c.name << ": the first decodes end their share";
        EXPECT_DOUBLE_EQ(values[c.decodes - 1], 0.9) << c.name;
        // The spans last 8, 2 and 10 s, 20 s together, and share 0.9 by length: the reports are
        // 0.36, 0.45 and 0.9. The last tenth belongs to the assembly.
        EXPECT_DOUBLE_EQ(values[0], c.firstPassEnd * 8.0 / 20.0) << c.name << ": shares by the spans' lengths";
    }
}

TEST(WhisperTranscriber, EmptySpansAreHalvedOrMarkedUnheard) {
    {
        // 10 s with a recorded word, silent at 4.5 s: halved there, the
        // halves decoded together, once.
        Rig rig(10 * rate);
        // The silence runs from 4.5 to 4.6 s, and the cut falls in its middle, at sample 72800.
        std::fill(rig.request.samples.begin() + 72000, rig.request.samples.begin() + 73600, 0.0F);
        rig.request.recordedWords = {2.0};
        rig.request.prompt = "Murmel";
        rig.engine->chunks = {{0, 10 * rate}};
        rig.engine->script = [](SampleRange span, bool, bool) {
            // Only the full span comes back empty, so the halves bring text and no further split
            // is needed.
            return span.end - span.start == 10 * rate ? WhisperResults{} : WhisperResults{spokenSegment(2)};
        };
        const auto segments = rig.run();
        const auto batches = rig.engine->batches();
        ASSERT_EQ(batches.size(), 2U);
        EXPECT_EQ(batches[1].spans, (std::vector<SampleRange>{{0, 72800}, {72800, 160000}}));
        EXPECT_TRUE(batches[0].prompted && batches[1].prompted);
        EXPECT_EQ(rig.transcriber.splits(), 1);
        ASSERT_EQ(segments.size(), 2U);
        // The second half starts at 4.55 s and its segment 0.5 s into it: the offset of the cut
        // has to be added back.
        EXPECT_FLOAT_EQ(static_cast<float>(segments[1].start), 4.55F + 0.5F);
    }
    {
        Rig rig(6 * rate);
        rig.request.recordedWords = {2.0};
        rig.engine->chunks = {{0, 6 * rate}};
        const auto segments = rig.run();
        EXPECT_EQ(rig.engine->calls.size(), 1U) << "6 s is not halved";
        // The recorded word says that something was spoken there, so the empty span leaves a
        // marker over its full length, with no text or words.
        EXPECT_EQ(segments, (std::vector<DeepTranscribedSegment>{{"", 0.0, 6.0, {}, true}}));
    }
    {
        // 40 s of loud sound that never decodes: halved at depth 0 and 1, and
        // the four depth-2 pieces (one of them 22 s long) marked unheard.
        Rig rig(40 * rate);
        // No recorded words are given: the loudness of the track alone is reason enough to halve
        // it and to mark what stays empty.
        rig.engine->chunks = {{0, 40 * rate}};
        const auto segments = rig.run();
        // One split of the whole and one of each half make three, which leaves four pieces.
        EXPECT_EQ(rig.transcriber.splits(), 3);
        ASSERT_EQ(segments.size(), 4U);
        EXPECT_TRUE(std::all_of(segments.begin(), segments.end(), [](const auto& s) { return s.unheard; }));
        // A piece of 8 s or more shows that the depth ended the halving and not the length of the
        // pieces.
        EXPECT_TRUE(std::any_of(segments.begin(), segments.end(), [](const auto& s) { return s.end - s.start >= 8.0; }));
        EXPECT_DOUBLE_EQ(segments.back().end, 40.0);
    }
    {
        // The span is as long as the one halved in the first block, so its lack of a split comes
        // from the low level and the missing recorded words.
        Rig rig(10 * rate, 0.001F);  // -60 dB
        rig.engine->chunks = {{0, 10 * rate}};
        EXPECT_TRUE(rig.run().empty()) << "quiet, no recorded word: no marker";
        EXPECT_EQ(rig.transcriber.splits(), 0);
    }
}

// A span whose audio is digital silence (a paused or silent track) holds
// nothing to hear, whatever words the recorded transcript put there: it is
// neither halved nor marked unheard, so it cannot stop a final transcript.
TEST(WhisperTranscriber, ASilentSpanWithRecordedWordsIsNotUnheard) {
    // The second level is not exactly zero, so the check for silence has to work with a limit and
    // not compare with 0.
    for (const float level : {0.0F, 0.00005F}) {  // silence, -86 dB
        Rig rig(10 * rate, level);
        rig.request.recordedWords = {2.0, 3.0, 4.0};
        rig.engine->chunks = {{0, 10 * rate}};
        EXPECT_TRUE(rig.run().empty()) << level;
        EXPECT_EQ(rig.transcriber.splits(), 0) << level;
    }
}

// The engine's word times run through the pause of 3-6 s; the words come out
// on either side of it, and their segment over them.
TEST(WhisperTranscriber, WordsAreKeptOutOfThePausesOfTheirSpansAudio) {
    Rig rig(10 * rate);
    // Zeroes samples 48000 to 95999 in a track that is otherwise at a constant level, which makes
    // this its one pause.
    std::fill(rig.request.samples.begin() + 3 * rate, rig.request.samples.begin() + 6 * rate, 0.0F);
    rig.engine->chunks = {{0, 10 * rate}};
    rig.engine->script = [](SampleRange, bool, bool) {
        // The second word, 2.5 to 5.5 s, ends inside the pause and is cut back to 3.0; the third,
        // 5.5 to 7.0 s, starts inside it and is moved on to 6.0.
        WhisperSegment segment = segmentOf({" one", " two", " three"}, 0.0F);
        segment.words[0].start = 1.0F;
        segment.words[0].end = 2.5F;
        segment.words[1].start = 2.5F;
        segment.words[1].end = 5.5F;
        segment.words[2].start = 5.5F;
        segment.words[2].end = 7.0F;
        segment.end = 8.0F;
        return WhisperResults{segment};
    };
    const auto segments = rig.run();
    ASSERT_EQ(segments.size(), 1U);
    ASSERT_EQ(segments[0].words.size(), 3U);
    EXPECT_NEAR(segments[0].words[1].start, 2.5, 1e-5);
    EXPECT_NEAR(segments[0].words[1].end, 3.0, 1e-5) << "ends where the pause starts";
    EXPECT_NEAR(segments[0].words[2].start, 6.0, 1e-5) << "starts where it ends";
    // The segment came with 0.0 to 8.0 s and leaves with the start of its first word and the end
    // of its last.
    EXPECT_NEAR(segments[0].start, 1.0, 1e-5);
    EXPECT_NEAR(segments[0].end, 7.0, 1e-5);
}

TEST(WhisperTranscriber, SegmentsAreClippedToTheirSpanAndSortedWithMarkers) {
    Rig rig(40 * rate);
    rig.request.recordedWords = {7.0};
    // The spans touch, so text that overruns one of them would lie on top of the next.
    rig.engine->chunks = {{0, 5 * rate}, {5 * rate, 11 * rate}, {11 * rate, 15 * rate}};
    rig.engine->script = [](SampleRange span, bool, bool) {
        // The middle span lasts 6 s, too short to be halved, and holds the recorded word at 7 s,
        // so it becomes a marker from 5 to 11 s.
        if (span.start == 5 * rate) return WhisperResults{};
        // Times count from the start of the span. In the first one, 5 s long, "two" starts 0.1 s
        // before the end but runs 0.3 s past it and is dropped along with "three", which lies
        // wholly outside.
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
    // The third span starts at 11 s and its kept word 3.5 s later. The marker stands between the
    // two texts, in order of time.
    EXPECT_FLOAT_EQ(static_cast<float>(segments[2].start), 14.5F);
}

TEST(WhisperTranscriber, SpansThatFailTwiceFailTheWholeCall) {
    Rig rig(80 * rate);
    // The chunks start at 12.4, 25 and 75.6 s. The fractions matter: the error message rounds 75.6
    // to 76, while the log cuts it to 75.
    rig.engine->chunks = {{198400, 198400 + 2 * rate}, {400000, 400000 + 2 * rate}, {1209600, 1209600 + 2 * rate}};
    int retriesOfTheMiddle = 0;
    rig.engine->script = [&](SampleRange span, bool, bool alone) {
        if (span.start == 400000) {
            // Fails in the batch and succeeds alone, so this span must be missing from both the
            // error and the log.
            if (!alone) throw std::runtime_error("busy");
            ++retriesOfTheMiddle;
            return WhisperResults{spokenSegment(2)};
        }
        if (span.start == 198400 || span.start == 1209600) throw std::runtime_error("the decoder broke");
        return WhisperResults{spokenSegment(2)};
    };
    // Has to exist before run() to catch what is logged during the call.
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
    // A start that is not known is written as a question mark, and a single stretch takes the
    // singular.
    EXPECT_EQ(WhisperTranscriber::incompleteMessage({std::nullopt}),
              "1 stretch of audio (from ?) could not be transcribed, so the transcript would leave it out.");
}

TEST(WhisperTranscriber, AStopEndsTheCallAfterTheBatch) {
    Rig rig(5 * rate);
    rig.engine->chunks = {{0, 5 * rate}};
    std::stop_source stop;
    // Without the stop, this failure would lead to a retry and then to the error for an incomplete
    // transcript; the stop must win over both.
    rig.engine->script = [](SampleRange, bool, bool) -> WhisperResults { throw std::runtime_error("aborted"); };
    // The stop arrives while the batch is running, so a check made only before decoding would not
    // notice it.
    rig.engine->duringBatch = [&] { stop.request_stop(); };
    EXPECT_THROW(rig.run(stop.get_token()), CancellationError);
    EXPECT_EQ(rig.engine->calls.size(), 1U) << "no retry after a stop";
}

TEST(WhisperTranscriber, PromptTokensAreTheTextTokensOfTheSpacedTrimmedPrompt) {
    Rig rig(0);
    // Trimming leaves "Alice" and one space is put in front, which makes six tokens at one a
    // character; the first does not count as text, so five remain.
    EXPECT_EQ(rig.transcriber.promptTokenCount("  Alice \n"), 5) << "' Alice' without its special first token";
    // Without this value the tokens cannot be counted, and the call must throw instead of
    // returning a number that looks valid.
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
