#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace WhisperAnalyzerTests {

// A word of the script, on the stream (seconds).
struct ScriptWord {
    std::string text;
    double start;
    double end;
};

// What a scripted decoder saw of one window.
struct SeenWindow {
    double streamStart;
    double seconds;
    std::string language;
    std::string prompt;
};

// A decoder that answers its n-th decode with the n-th hypothesis of its
// script (the last one again once they run out): the hypothesis' words that
// end inside the window, placed relative to it. It records every window.
class ScriptedWindowDecoder final : public WhisperWindowDecoder {
public:
    struct Shared {
        std::mutex mutex;
        std::vector<SeenWindow> windows;
    };

    ScriptedWindowDecoder(std::vector<std::vector<ScriptWord>> hypotheses, std::shared_ptr<Shared> shared)
        : hypotheses_(std::move(hypotheses)), shared_(std::move(shared)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token) override {
        const double seconds = static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate;
        std::size_t index = 0;
        {
            std::lock_guard lock(shared_->mutex);
            index = shared_->windows.size();
            shared_->windows.push_back({window.streamStart, seconds, window.language, window.prompt});
        }
        if (hypotheses_.empty()) return {};
        const auto& hypothesis = hypotheses_[std::min(index, hypotheses_.size() - 1)];
        std::vector<WhisperWindowWord> words;
        for (const auto& word : hypothesis) {
            if (word.end <= window.streamStart || word.start >= window.streamStart + seconds) continue;
            words.push_back({" " + word.text, word.start - window.streamStart, word.end - window.streamStart, 0.75});
        }
        return words;
    }

private:
    std::vector<std::vector<ScriptWord>> hypotheses_;
    std::shared_ptr<Shared> shared_;
};

// The script "the cat sat on the mat", 0.4 s words 0.1 s apart from 0.5 s.
const std::vector<ScriptWord>& catScript() {
    static const std::vector<ScriptWord> words = [] {
        std::vector<ScriptWord> made;
        const std::vector<std::string> texts = {"the", "cat", "sat", "on", "the", "mat"};
        for (std::size_t i = 0; i < texts.size(); ++i)
            made.push_back({texts[i], 0.5 + 0.5 * static_cast<double>(i), 0.9 + 0.5 * static_cast<double>(i)});
        return made;
    }();
    return words;
}

// The first `count` words of the cat script.
std::vector<ScriptWord> catWords(std::size_t count) {
    return std::vector<ScriptWord>(catScript().begin(), catScript().begin() + static_cast<std::ptrdiff_t>(count));
}

TranscriberOptions progressiveOptions() {
    TranscriberOptions options = TranscriberPreset::timeIndexedProgressiveTranscription();
    options.attributes.insert(AttributeOption::transcriptionConfidence);
    return options;
}

struct ScriptedAnalysis {
    std::shared_ptr<ScriptedWindowDecoder::Shared> shared = std::make_shared<ScriptedWindowDecoder::Shared>();
    std::shared_ptr<WhisperAnalyzer> analyzer;

    explicit ScriptedAnalysis(std::vector<std::vector<ScriptWord>> hypotheses,
                              TranscriberOptions options = progressiveOptions()) {
        analyzer = std::make_shared<WhisperAnalyzer>(Module{SpeechBackend::speech, "fr-FR", std::move(options)}, "fr",
                                                     std::make_unique<ScriptedWindowDecoder>(std::move(hypotheses), shared));
    }

    // An analysis of `locale` (Whisper's `language`) over another decoder (no
    // windows recorded).
    ScriptedAnalysis(std::unique_ptr<WhisperWindowDecoder> decoder, const std::string& locale,
                     const std::string& language, TranscriberOptions options = progressiveOptions(),
                     WhisperAnalyzerTuning tuning = {}) {
        analyzer = std::make_shared<WhisperAnalyzer>(Module{SpeechBackend::speech, locale, std::move(options)},
                                                     language, std::move(decoder), std::move(tuning));
    }

    // Where the audio fed holds speech (a 200 Hz tone; silence elsewhere),
    // on the stream.
    std::vector<std::pair<double, double>> speech;

    // Feeds `seconds` of audio in 0.25 s inputs from `startTime`, live, to
    // the end of the input, and returns every result.
    std::vector<SpeechResult> run(double seconds, double startTime = 0) {
        const auto inputs = std::make_shared<std::vector<AnalyzerInput>>();
        for (double at = 0; at + 1e-9 < seconds; at += 0.25) {
            std::vector<float> samples(4000, 0.0F);
            for (std::size_t index = 0; index < samples.size(); ++index) {
                const double time = at + static_cast<double>(index) / WhisperAnalyzer::sampleRate;
                for (const auto& [from, to] : speech)
                    if (time >= from && time < to) samples[index] = 0.3F * static_cast<float>(std::sin(time * 1256.6));
            }
            inputs->push_back({std::move(samples), WhisperAnalyzer::sampleRate, startTime + at});
        }
        auto next = std::make_shared<std::size_t>(0);
        analyzer->start([inputs, next](std::stop_token) -> std::optional<AnalyzerInput> {
            if (*next == inputs->size()) return std::nullopt;
            return (*inputs)[(*next)++];
        });
        analyzer->finalizeAndFinishThroughEndOfInput();
        std::vector<SpeechResult> results;
        while (auto result = analyzer->nextResult({})) results.push_back(*result);
        return results;
    }

    std::vector<SeenWindow> windows() {
        std::lock_guard lock(shared->mutex);
        return shared->windows;
    }
};

// The text of the final segments a result collector keeps of `results`,
// joined by spaces.
std::string collectedText(const std::vector<SpeechResult>& results) {
    ResultCollector collector([](const TranscriptUpdate&) {});
    for (const auto& result : results) collector.accept(result);
    std::string text;
    for (const auto& segment : collector.finalSegments()) text += (text.empty() ? "" : " ") + segment.text;
    return text;
}

TEST(WhisperAnalyzer, GrowingHypothesesGiveVolatileThenFinalResultsInOrderThatTheCollectorKeepsAll) {
    // One decode a second of audio, then the finishing decode.
    ScriptedAnalysis analysis({catWords(1), catWords(3), catWords(4), catWords(5), catWords(6), catWords(6)});
    const auto results = analysis.run(5.0, 100.0);

    std::vector<std::pair<std::string, bool>> seen;
    for (const auto& result : results) seen.emplace_back(result.text.characters(), result.isFinal);
    const std::vector<std::pair<std::string, bool>> expected = {
        {"the", false}, {"the", true}, {"cat sat", false}, {"cat sat", true}, {"on", false},
        {"on", true},   {"the", false}, {"the", true},     {"mat", false},    {"mat", true}};
    EXPECT_EQ(seen, expected);

    std::map<std::string, std::string> finalTexts;  // segment id -> text, once final
    ResultCollector collector([&](const TranscriptUpdate& update) {
        const auto known = finalTexts.find(update.segment.id);
        ASSERT_TRUE(known == finalTexts.end()) << "a final segment changed: " << update.segment.text;
        if (update.isFinal) finalTexts[update.segment.id] = update.segment.text;
    });
    double lastFinalEnd = 100.0;
    for (const auto& result : results) {
        collector.accept(result);
        if (!result.isFinal) continue;
        EXPECT_GE(result.range.start, lastFinalEnd - 1e-9);
        lastFinalEnd = result.range.end;
        EXPECT_DOUBLE_EQ(result.resultsFinalizationTime, result.range.end);
        for (const auto& run : result.text.runs) {
            if (run.text == " ") continue;
            ASSERT_TRUE(run.timeRange);
            EXPECT_GE(run.timeRange->start, 100.0);
            EXPECT_EQ(run.confidence, 0.75);
        }
    }
    const auto segments = collector.finalSegments();
    EXPECT_EQ(collector.counters().droppedFinalResults, 0);
    std::string text;
    for (const auto& segment : segments) text += (text.empty() ? "" : " ") + segment.text;
    EXPECT_EQ(text, "the cat sat on the mat");
    // Word times keep the stream's place on the session timeline.
    EXPECT_DOUBLE_EQ(segments.front().start, 100.5);
}

TEST(WhisperAnalyzer, EachWindowStartsItsLeadBeforeTheLastFinalWordEndedAndIsPromptedWithTheWordsBefore) {
    ScriptedAnalysis analysis({catWords(1), catWords(3), catWords(4), catWords(5), catWords(6), catWords(6)});
    analysis.analyzer->setContext({" Murmel ", "", "Sarah"});
    const auto results = analysis.run(5.0);
    const auto windows = analysis.windows();
    ASSERT_EQ(windows.size(), 6u);  // five steps of a second, then the end once
    // The last final word ends at 0.9, 1.9, 2.4 and 2.9 s; each window starts
    // 0.3 s before.
    const std::vector<double> starts = {0.0, 0.0, 0.6, 1.6, 2.1, 2.6};
    const std::vector<std::string> prompts = {"Murmel, Sarah", "Murmel, Sarah", "Murmel, Sarah the",
                                              "Murmel, Sarah the cat sat", "Murmel, Sarah the cat sat on",
                                              "Murmel, Sarah the cat sat on the"};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_NEAR(windows[i].streamStart, starts[i], 1e-3) << i;
        EXPECT_NEAR(windows[i].streamStart + windows[i].seconds, i < 5 ? static_cast<double>(i + 1) : 5.0, 1e-3) << i;
        EXPECT_EQ(windows[i].language, "fr");
        EXPECT_EQ(windows[i].prompt, prompts[i]);
    }
    // The final words each window hears again in its lead are not written twice.
    const std::string text = collectedText(results);
    EXPECT_EQ(text, "the cat sat on the mat");
}

TEST(WhisperAnalyzer, AudioLeavingTheWindowUnsettledIsSettledWithWhatWasHeard) {
    // Every decode hears different words: nothing ever agrees.
    std::vector<std::vector<ScriptWord>> hypotheses;
    for (int decode = 0; decode < 40; ++decode) {
        std::vector<ScriptWord> words;
        for (int second = 0; second < 40; ++second)
            words.push_back({"w" + std::to_string(decode) + "-" + std::to_string(second), second + 0.1, second + 0.6});
        hypotheses.push_back(std::move(words));
    }
    ScriptedAnalysis analysis(hypotheses);
    const auto results = analysis.run(40.0);
    for (const auto& window : analysis.windows()) EXPECT_LE(window.seconds, WhisperAnalyzerTuning{}.maxWindowSeconds + 1e-6);

    ResultCollector collector([](const TranscriptUpdate&) {});
    for (const auto& result : results) collector.accept(result);
    const auto segments = collector.finalSegments();
    EXPECT_EQ(collector.counters().droppedFinalResults, 0);
    std::size_t words = 0;
    for (const auto& segment : segments) words += segment.words.size();
    EXPECT_EQ(words, 40u);  // one word for every second, none twice
}

TEST(WhisperAnalyzer, WordsReheardAtTheStartOfTheNextWindowDoNotBecomeFinalAgain) {
    // Each window starts where the last final word ended by its times, and
    // the model hears the end of that word (or of the two before) again at
    // the window's start, as whisper.cpp does when word times run early.
    ScriptedAnalysis analysis({
        {{"the", 0.5, 0.9}},
        {{"the", 0.5, 0.9}, {"cat", 1.0, 1.4}},
        {{"the", 0.8, 1.1}, {"cat", 1.1, 1.4}, {"sat", 1.5, 1.9}},
        {{"the", 0.8, 1.1}, {"cat", 1.1, 1.4}, {"sat", 1.5, 1.9}, {"on", 2.0, 2.4}},
        {{"cat", 1.6, 1.8}, {"sat", 1.8, 2.0}, {"on", 2.0, 2.4}, {"the", 2.5, 2.9}, {"mat", 3.0, 3.4}},
        {{"cat", 1.6, 1.8}, {"sat", 1.8, 2.0}, {"on", 2.0, 2.4}, {"the", 2.5, 2.9}, {"mat", 3.0, 3.4}},
    });
    const auto results = analysis.run(5.0);

    const std::string text = collectedText(results);
    EXPECT_EQ(text, "the cat sat on the mat");
}

TEST(WhisperAnalyzer, WordsADecodePlacesAtTheEndOfTheFinalWordsAreWrittenOnceWhenTheNextDecodeTimesThem) {
    // The third decode agrees on "cat" and squeezes "sat on" into no time at
    // its end, as whisper.cpp times the words of a window it lost its place
    // in; the next decode hears them where they were said. With and without
    // a decode that hears nothing between (the words then settle as heard).
    const std::vector<ScriptWord> squeezed = {
        {"the", 0.5, 0.9}, {"cat", 1.0, 1.4}, {"sat", 1.4, 1.4}, {"on", 1.4, 1.4}};
    const std::vector<ScriptWord> timed = {{"sat", 1.5, 1.9}, {"on", 2.0, 2.4}, {"the", 2.5, 2.9}, {"mat", 3.0, 3.4}};
    for (const bool silentBetween : {false, true}) {
        SCOPED_TRACE(silentBetween);
        std::vector<std::vector<ScriptWord>> hypotheses = {catWords(1), catWords(2), squeezed};
        if (silentBetween) hypotheses.push_back({});
        hypotheses.insert(hypotheses.end(), {timed, timed, timed});
        ScriptedAnalysis analysis(hypotheses);
        const auto results = analysis.run(5.0);
        const std::string text = collectedText(results);
        EXPECT_EQ(text, "the cat sat on the mat");
    }
}

TEST(WhisperAnalyzer, AWordOrRunOfWordsTheModelLoopsOnIsWrittenOnceAndWhatFollowsTheLoopIsHeardAgain) {
    // Two decodes loop on "we" (or on "we said") over the window, then a
    // decode hears the audio after the first "we" as it was said.
    auto looping = [](const std::vector<std::string>& run) {
        std::vector<ScriptWord> words;
        for (int time = 0; time < 12; ++time)
            words.push_back({run[static_cast<std::size_t>(time) % run.size()], 0.5 + 0.1 * time, 0.55 + 0.1 * time});
        words.push_back({"expect", 1.8, 2.2});
        return words;
    };
    const std::vector<ScriptWord> said = {{"we", 0.5, 0.9}, {"said", 1.0, 1.4}, {"expect", 1.8, 2.2}};
    for (const auto& run : std::vector<std::vector<std::string>>{{"we"}, {"we", "said"}}) {
        SCOPED_TRACE(run.size());
        ScriptedAnalysis analysis({looping(run), looping(run), said, said, said});
        const auto results = analysis.run(4.0);
        const std::string text = collectedText(results);
        EXPECT_EQ(text, "we said expect");
    }
}

TEST(WhisperAnalyzer, AWordPlacedOverSecondsOfSpeechIsDecodedAgainFromItsStartAndAWordSpreadOverSilenceStays) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> speech;
        std::vector<std::vector<ScriptWord>> hypotheses;
        std::string text;                  // the final text
        std::vector<double> windowStarts;  // every decode's, the finishing one last
        std::vector<std::string> prompts;
    };
    const std::vector<ScriptWord> heard = {{"good", 0.2, 0.6}, {"morning", 0.7, 1.2}, {"all", 1.3, 1.8},
                                           {"folks", 1.9, 2.4}};
    const std::vector<Case> cases = {
        {"collapsed",
         {{0.2, 4.0}},
         // The second decode puts "now" over 1.3 s of speech; the decode of
         // the audio from its start on, prompted with "good", hears it.
         {{{"good", 0.2, 0.6}}, {{"good", 0.2, 0.6}, {"now", 0.7, 2.0}}, {heard[1], heard[2]}, heard},
         "good morning all folks",
         {0.0, 0.0, 0.7, 0.3, 1.5, 2.1},
         {"", "", "good", "good", "good morning all", "good morning all folks"}},
        {"collapsed at its first word",
         {{0.2, 4.0}},
         // The third decode, prompted with "good", puts "now" over the
         // window's first 2.2 s of speech; the same audio decoded again without
         // that prompt hears what was said.
         {{{"good", 0.2, 0.6}},
          {{"good", 0.2, 0.6}, {"morning", 0.7, 1.2}},
          {{"now", 0.3, 2.5}},
          {{"morning", 0.7, 1.2}, {"all", 1.25, 1.6}, {"folks", 1.9, 2.4}},
          {{"morning", 0.7, 1.2}, {"all", 1.25, 1.6}, {"folks", 1.9, 2.4}}},
         "good morning all folks",
         {0.0, 0.0, 0.3, 0.3, 0.9, 2.1},
         {"", "", "good", "", "good morning", "good morning all folks"}},
        {"spread over silence",
         {{2.5, 3.4}},
         // "hello" lies over 2.2 s of silence and the 0.4 s of speech after it.
         {{{"hello", 0.3, 2.9}, {"there", 3.0, 3.4}}},
         "hello there",
         {0.0, 0.0, 2.6, 2.6, 2.6},
         {"", "", "hello", "hello", "hello"}},
        {"unspaced",
         {{0.2, 2.7}},
         // Six ideographs, a word of a language written without spaces, over
         // 2.5 s of speech: as long as they take to say.
         {{{"\u4e00\u4e8c\u4e09\u56db\u4e94\u516d", 0.2, 2.7}}},
         "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d",
         {0.0, 0.0, 2.4, 2.4, 2.4},
         {"", "", "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d", "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d",
          "\u4e00\u4e8c\u4e09\u56db\u4e94\u516d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedAnalysis analysis(c.hypotheses);
        analysis.speech = c.speech;
        const auto results = analysis.run(4.0);
        const std::string text = collectedText(results);
        EXPECT_EQ(text, c.text);
        const auto windows = analysis.windows();
        ASSERT_EQ(windows.size(), c.windowStarts.size());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            EXPECT_NEAR(windows[i].streamStart, c.windowStarts[i], 1e-3) << i;
            EXPECT_EQ(windows[i].prompt, c.prompts[i]) << i;
        }
    }
}

// A decoder that hears nothing and takes `cost` seconds of a fake clock a
// decode; it notes where each window ended.
class SlowWindowDecoder final : public WhisperWindowDecoder {
public:
    struct Shared {
        std::mutex mutex;
        std::chrono::steady_clock::time_point now;
        std::vector<double> windowEnds;
    };

    SlowWindowDecoder(double cost, std::shared_ptr<Shared> shared) : cost_(cost), shared_(std::move(shared)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token) override {
        std::lock_guard lock(shared_->mutex);
        shared_->windowEnds.push_back(window.streamStart +
                                      static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate);
        shared_->now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(cost_));
        return {};
    }

private:
    double cost_;
    std::shared_ptr<Shared> shared_;
};

TEST(WhisperAnalyzer, ALiveDecodeSlowerThanAStepWaitsForAsMuchNewAudioAsItTookSoThatDecodingKeepsUp) {
    struct Case {
        double cost;                     // seconds a decode takes
        std::vector<double> windowEnds;  // where each decode's window ended, the finishing one last
    };
    const std::vector<Case> cases = {
        // Faster than a step: a decode every second.
        {0.5, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
        // 2.5 s a decode: one every 2.5 s of audio after the first.
        {2.5, {1, 3.5, 6, 8.5, 10}},
        // Slower than half the window: no longer apart than that (7.5 s).
        {30, {1, 8.5, 10}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.cost);
        auto shared = std::make_shared<SlowWindowDecoder::Shared>();
        WhisperAnalyzerTuning tuning;
        tuning.maxWindowSeconds = 15;
        tuning.clock = [shared] {
            std::lock_guard lock(shared->mutex);
            return shared->now;
        };
        ScriptedAnalysis analysis(std::make_unique<SlowWindowDecoder>(testCase.cost, shared), "fr-FR", "fr",
                                  progressiveOptions(), tuning);
        analysis.run(10.0);
        std::lock_guard lock(shared->mutex);
        ASSERT_EQ(shared->windowEnds.size(), testCase.windowEnds.size());
        for (std::size_t i = 0; i < testCase.windowEnds.size(); ++i)
            EXPECT_NEAR(shared->windowEnds[i], testCase.windowEnds[i], 1e-6) << i;
    }
}

// A decoder for a language written without spaces: character i is said from
// 0.05 + 0.25 i s to 0.25 (i + 1) s, and every decode hears the characters
// whose middle lies in its window as one word, as whisper.cpp's words begin
// only at a token with a leading space.
class UnspacedWindowDecoder final : public WhisperWindowDecoder {
public:
    explicit UnspacedWindowDecoder(std::vector<std::string> characters) : characters_(std::move(characters)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token) override {
        const double seconds = static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate;
        WhisperWindowWord word{"", 0, 0, 0.75};
        for (std::size_t i = 0; i < characters_.size(); ++i) {
            const double start = 0.05 + 0.25 * static_cast<double>(i);
            const double end = 0.25 * static_cast<double>(i + 1);
            const double middle = (start + end) / 2;
            if (middle < window.streamStart || middle >= window.streamStart + seconds) continue;
            if (word.text.empty()) word.start = start - window.streamStart;
            word.text += characters_[i];
            word.end = end - window.streamStart;
        }
        if (word.text.empty()) return {};
        return {word};
    }

private:
    std::vector<std::string> characters_;
};

TEST(WhisperAnalyzer, AnUnspacedLanguageKeepsEveryCharacterOnceThoughNoTwoDecodesAgree) {
    // One character every 0.25 s: up to 120 CJK ideographs from U+4E00, each
    // heard where its middle is. Inputs that end with the window's longest
    // length and inside it: a window that starts before the end of the
    // characters settled when the window let them go hears the last of
    // them again.
    std::vector<std::string> characters;
    for (char32_t c = 0x4E00; c < 0x4E00 + 120; ++c) {
        characters.push_back({static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                              static_cast<char>(0x80 | (c & 0x3F))});
    }
    for (const double seconds : {30.0, 29.5, 22.0, 17.0}) {
        SCOPED_TRACE(seconds);
        std::string said;
        std::size_t heard = 0;
        for (; 0.15 + 0.25 * static_cast<double>(heard) < seconds; ++heard) said += characters[heard];
        ScriptedAnalysis analysis(std::make_unique<UnspacedWindowDecoder>(characters), "ja-JP", "ja");
        const auto results = analysis.run(seconds);

        ResultCollector collector([](const TranscriptUpdate&) {});
        for (const auto& result : results) collector.accept(result);
        const auto segments = collector.finalSegments();
        EXPECT_EQ(collector.counters().droppedFinalResults, 0);
        std::string text;
        for (const auto& segment : segments) text += segment.text;
        EXPECT_EQ(text.size() / 3, heard);  // characters
        EXPECT_EQ(text, said);
        ASSERT_FALSE(segments.empty());
        EXPECT_NEAR(segments.front().start, 0.05, 1e-6);
        EXPECT_NEAR(segments.back().end, 0.25 * static_cast<double>(heard), 1e-6);
    }
}

TEST(WhisperAnalyzer, WordsHeardBeforeADecodeThatHeardNothingStayWhateverFollows) {
    // "hello" is heard once, then a decode hears nothing; "world" may follow.
    struct SilenceCase {
        bool laterSpeech;
        bool volatileResults;
    };
    for (const auto& c : {SilenceCase{true, true}, SilenceCase{true, false}, SilenceCase{false, true},
                          SilenceCase{false, false}}) {
        SCOPED_TRACE(::testing::Message() << "later speech " << c.laterSpeech << ", volatile results "
                                          << c.volatileResults);
        TranscriberOptions options = progressiveOptions();
        if (!c.volatileResults) options.reporting.erase(ReportingOption::volatileResults);
        std::vector<std::vector<ScriptWord>> hypotheses = {{{"hello", 0.2, 0.6}}, {}};
        if (c.laterSpeech) hypotheses.push_back({{"world", 3.5, 3.9}});
        ScriptedAnalysis analysis(hypotheses, options);
        const auto results = analysis.run(6.0);

        ResultCollector collector([](const TranscriptUpdate&) {});
        for (const auto& result : results) collector.accept(result);
        const auto segments = collector.finalSegments();
        std::vector<std::string> texts;
        for (const auto& segment : segments) texts.push_back(segment.text);
        std::vector<std::string> expected = {"hello"};
        if (c.laterSpeech) expected.push_back("world");
        EXPECT_EQ(texts, expected);
        if (segments.empty()) continue;
        EXPECT_NEAR(segments.front().start, 0.2, 1e-6);
        if (c.laterSpeech) EXPECT_GE(segments.back().start, 3.5 - 1e-6);
    }
}

TEST(WhisperAnalyzer, ADecodeThatHeardNothingOfSpeechLeavesTheAudioToTheNextDecodesAFewTimesInARow) {
    // Two decodes mishear "cat sat" as "bat sad"; then decodes hear nothing,
    // and the rest hear the words right. Over silence the first decode that
    // heard nothing settles the words before it as misheard; over speech the
    // next decodes hear them again, unless more decodes in a row than the
    // tuning allows heard nothing.
    std::vector<ScriptWord> misheard = catScript();
    misheard[1].text = "bat";
    misheard[2].text = "sad";
    struct MissedCase {
        const char* name;
        bool speech;
        std::size_t heardNothing;  // decodes in a row
        const char* firstWords;
    };
    const std::size_t waits = WhisperAnalyzerTuning{}.missedSpeechWaits;
    for (const auto& c : {MissedCase{"silence", false, 1, "the bat sad"}, MissedCase{"speech", true, 1, "the cat sat"},
                          MissedCase{"speech, as many as wait", true, waits, "the cat sat"},
                          MissedCase{"speech, one more", true, waits + 1, "the bat sad"}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<ScriptWord>> hypotheses = {misheard, misheard};
        hypotheses.insert(hypotheses.end(), c.heardNothing, std::vector<ScriptWord>{});
        hypotheses.push_back(catScript());
        ScriptedAnalysis analysis(hypotheses);
        if (c.speech) analysis.speech = {{0.5, 12.0}};
        const std::string text = collectedText(analysis.run(12.0));
        EXPECT_EQ(text.substr(0, std::string(c.firstWords).size()), c.firstWords) << text;
        // Heard right, the words are all there once.
        if (std::string(c.firstWords) == "the cat sat") EXPECT_EQ(text, "the cat sat on the mat");
    }
}

TEST(WhisperAnalyzer, SilenceMovesTheWindowOnWithoutResults) {
    ScriptedAnalysis analysis({});
    EXPECT_TRUE(analysis.run(20.0).empty());
    // The second kept and the step, after the lead.
    const double lead = WhisperAnalyzerTuning{}.leadSeconds;
    for (const auto& window : analysis.windows()) EXPECT_LE(window.seconds, 2.0 + lead + 1e-6);
}

TEST(WhisperAnalyzer, DictationWithoutVolatileResultsGetsFinalsOnly) {
    TranscriberOptions options = TranscriberPreset::timeIndexedLongDictation();
    options.reporting.clear();
    ScriptedAnalysis analysis({catWords(1), catWords(3), catWords(4), catWords(5), catWords(6), catWords(6)}, options);
    const auto results = analysis.run(5.0);
    std::string text;
    for (const auto& result : results) {
        EXPECT_TRUE(result.isFinal);
        for (const auto& run : result.text.runs) EXPECT_EQ(run.confidence, std::nullopt);
        text += (text.empty() ? "" : " ") + result.text.characters();
    }
    EXPECT_EQ(text, "the cat sat on the mat");
}

// A decoder that fails, or waits until its decode is stopped.
class StallingWindowDecoder final : public WhisperWindowDecoder {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool decoding = false;
        int decodesReturned = 0;
        bool stopped = false;
    };

    StallingWindowDecoder(std::shared_ptr<Shared> shared, bool fails) : shared_(std::move(shared)), fails_(fails) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow&, std::stop_token token) override {
        if (fails_) throw std::runtime_error("The decoder broke.");
        std::unique_lock lock(shared_->mutex);
        shared_->decoding = true;
        shared_->changed.notify_all();
        std::condition_variable_any stop;
        stop.wait(lock, token, [] { return false; });
        shared_->stopped = token.stop_requested();
        throw CancellationError();
    }

private:
    std::shared_ptr<Shared> shared_;
    bool fails_;
};

// A live input of endless silence in 0.25 s blocks, until stopped.
AnalyzerInputSource endlessSilence() {
    auto at = std::make_shared<double>(0);
    return [at](std::stop_token token) -> std::optional<AnalyzerInput> {
        if (token.stop_requested()) return std::nullopt;
        *at += 0.25;
        return AnalyzerInput{std::vector<float>(4000, 0.0F), WhisperAnalyzer::sampleRate, *at - 0.25};
    };
}

TEST(WhisperAnalyzer, CancellingAbortsTheRunningDecodeAndEndsTheResults) {
    auto shared = std::make_shared<StallingWindowDecoder::Shared>();
    auto analyzer = std::make_shared<WhisperAnalyzer>(Module{SpeechBackend::speech, "fr-FR", progressiveOptions()},
                                                      "fr", std::make_unique<StallingWindowDecoder>(shared, false));
    analyzer->start(endlessSilence());
    {
        std::unique_lock lock(shared->mutex);
        shared->changed.wait(lock, [&] { return shared->decoding; });
    }
    analyzer->cancelAndFinishNow();
    EXPECT_EQ(analyzer->nextResult({}), std::nullopt);
    analyzer.reset();  // joins the analysis thread
    EXPECT_TRUE(shared->stopped);
}

TEST(WhisperAnalyzer, AFailedDecodeEndsTheResultsWithItsError) {
    auto shared = std::make_shared<StallingWindowDecoder::Shared>();
    WhisperAnalyzer analyzer(Module{SpeechBackend::speech, "fr-FR", progressiveOptions()}, "fr",
                             std::make_unique<StallingWindowDecoder>(shared, true));
    analyzer.start(endlessSilence());
    EXPECT_EQ(testsupport::thrownMessage([&] { analyzer.nextResult({}); }), "The decoder broke.");
    EXPECT_EQ(testsupport::thrownMessage([&] { analyzer.finalizeAndFinishThroughEndOfInput(); }), "The decoder broke.");
}

}  // namespace WhisperAnalyzerTests
}  // namespace auren
