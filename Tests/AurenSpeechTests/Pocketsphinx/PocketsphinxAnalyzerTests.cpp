/*
 * Runs spoken sentences through the live analyzer and judges the results it gives back. Each
 * sentence is written to a sound file once per process, read into memory, cut into 20 ms inputs
 * and pulled by the analyzer through a callback. The order in analyseLive matters: start, then
 * finalize through the end of the input, then read results until there are none. The tests check
 * times, confidences and text as they come out, or pass the results on to a ResultCollector.
 * Contextual strings are tried in child processes that answer with an exit status.
 */
#include "AurenSpeech/Pocketsphinx/PocketsphinxAnalyzer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "AurenSpeech/Locales/SpeechModelCatalog.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "SpeechTestSupport.hpp"

namespace auren {
namespace PocketsphinxAnalyzerTests {

using testsupport::Sound;

// The test sentence once, as 16 kHz mono.
const Sound& spokenSentence() {
    // Built on the first call and kept for the process, so the speech is written and read once
    // however many tests ask for it. The samples are held in memory and need nothing from the
    // folder once the lambda returns.
    static const Sound sound = [] {
        testsupport::TemporaryFolder folder;
        testsupport::writeSpeech(folder / "sentence.wav", testsupport::testSentence);
        return testsupport::readSound(folder / "sentence.wav");
    }();
    return sound;
}

// Each call loads a decoder of its own, so words taught in one test cannot turn up in another. The
// tuning keeps its defaults unless a test wants utterances cut early.
std::shared_ptr<PocketsphinxAnalyzer> analyzerWith(TranscriberOptions options, PocketsphinxTuning tuning = {}) {
    const SpeechModelCatalog catalog(SpeechModelCatalog::systemModelsFolder);
    return std::make_shared<PocketsphinxAnalyzer>(Module{SpeechBackend::speech, "en-US", std::move(options)},
                                                  PocketsphinxDecoder::load(catalog.files("en-US"), "en-US"), tuning);
}

// A sentence that says the names and terms of the contextual strings below, as 16 kHz mono.
const std::string namesSentence = "hello alice and bob this is the budget of project atlas";

const Sound& spokenNames() {
    // Only decodeWithContext asks for this sound, and it runs in child processes, so each child
    // that gets that far builds its own copy; nothing is shared between the cases.
    static const Sound sound = [] {
        testsupport::TemporaryFolder folder;
        testsupport::writeSpeech(folder / "names.wav", namesSentence);
        return testsupport::readSound(folder / "names.wav");
    }();
    return sound;
}

// Runs a sound (the test sentence unless told) through a live analysis in
// 20 ms inputs starting at `startTime`, then a second of silence, and
// returns every result.
std::vector<SpeechResult> analyseLive(PocketsphinxAnalyzer& analyzer, double startTime,
                                      const Sound& sound = spokenSentence()) {
    // An input holds 320 samples, 320 / 16000 = 0.02 s, and the last one may be shorter: 16100
    // samples give 51 inputs, the last of 100 samples. With a start time of 100 the input at
    // offset 640 is stamped 100.04.
    std::vector<AnalyzerInput> inputs;
    std::vector<float> samples = sound.samples;
    samples.resize(samples.size() + 16000, 0.0F);
    for (std::size_t offset = 0; offset < samples.size(); offset += 320) {
        const std::size_t end = std::min(samples.size(), offset + 320);
        inputs.push_back({std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(offset),
                                             samples.begin() + static_cast<std::ptrdiff_t>(end)),
                          16000, startTime + static_cast<double>(offset) / 16000});
    }
    // The lambda is not mutable, so its captured copies are const; a counter behind a pointer can
    // still advance. The inputs are captured by copy, so the callback needs nothing from this
    // stack frame.
    auto next = std::make_shared<std::size_t>(0);
    analyzer.start([inputs, next](std::stop_token) -> std::optional<AnalyzerInput> {
        // No value tells the analyzer that the input has ended, which the finalizing call below
        // relies on.
        if (*next == inputs.size()) return std::nullopt;
        return inputs[(*next)++];
    });
    // Finishing comes before reading, so that the loop below meets the end of the results. Its
    // empty stop token can never be stopped, so nothing else would end the wait.
    analyzer.finalizeAndFinishThroughEndOfInput();
    std::vector<SpeechResult> results;
    while (auto result = analyzer.nextResult({})) results.push_back(*result);
    return results;
}

// Confidence is not part of the preset as used here, so it is added by hand. The start at 100 s
// shows that word times follow the inputs' own times and do not count from zero.
TEST(PocketsphinxAnalyzer, HeardSpeechGivesVolatileGuessesThenATimedConfidentFinal) {
    TranscriberOptions options = TranscriberPreset::timeIndexedProgressiveTranscription();
    options.attributes.insert(AttributeOption::transcriptionConfidence);
    auto analyzer = analyzerWith(options);
    const auto results = analyseLive(*analyzer, 100.0);

    std::size_t volatileCount = 0;
    std::string finalText;
    // Starts at the time of the first input, so a first word timed from the beginning of the
    // stream, say at 0.3 s, would fail the order check.
    double previousEnd = 100.0;
    for (const auto& result : results) {
        EXPECT_LE(result.range.start, result.range.end);
        if (!result.isFinal) {
            ++volatileCount;
            // Volatile guesses carry no confidence even though the option is on; only finals do.
            for (const auto& run : result.text.runs) EXPECT_EQ(run.confidence, std::nullopt);
            continue;
        }
        finalText += result.text.characters() + " ";
        EXPECT_GE(result.resultsFinalizationTime, result.range.end);
        for (const auto& run : result.text.runs) {
            // The space between two words is a run of its own and has no time. It must be skipped
            // before the checks below, which require one.
            if (run.text == " ") {
                EXPECT_EQ(run.timeRange, std::nullopt);
                continue;
            }
            ASSERT_TRUE(run.timeRange) << run.text;
            // The tiny allowance absorbs floating-point rounding when one word begins exactly
            // where the last ended.
            EXPECT_GE(run.timeRange->start, previousEnd - 1e-9) << run.text;  // words in order, on the timeline
            EXPECT_LT(run.timeRange->start, run.timeRange->end);
            EXPECT_GE(run.timeRange->start, result.range.start);
            EXPECT_LE(run.timeRange->end, result.range.end);
            previousEnd = run.timeRange->end;
            ASSERT_TRUE(run.confidence);
            EXPECT_GE(*run.confidence, 0.0);
            EXPECT_LE(*run.confidence, 1.0);
        }
    }
    EXPECT_GT(volatileCount, 0u);
    // Recognition need not be perfect: the test asks for an overlap of at least 0.6 between the
    // spoken words and those heard.
    EXPECT_GE(testsupport::wordOverlap(testsupport::testSentence, finalText), 0.6) << finalText;
    // The extra 1.0 is the second of silence added after the speech. For 3 s of speech the last
    // word must end by 104.
    EXPECT_LE(previousEnd, 100.0 + static_cast<double>(spokenSentence().samples.size()) / 16000 + 1.0);
}

TEST(PocketsphinxAnalyzer, UtterancesCutInMidSpeechGiveFinalsThatDoNotOverlap) {
    // Cut every 0.7 s: the decoder pads an utterance's last frames, which must
    // not make the next final overlap it (the collector would drop it whole).
    TranscriberOptions options = TranscriberPreset::timeIndexedProgressiveTranscription();
    // Ordinary sentences would seldom be cut inside a word, so the second tuning value forces it
    // every 0.7 s.
    auto analyzer = analyzerWith(options, PocketsphinxTuning{1600, 0.7});
    const auto results = analyseLive(*analyzer, 0);
    ResultCollector collector(nullptr);
    double previousEnd = 0;
    std::size_t finals = 0;
    for (const auto& result : results) {
        collector.accept(result);
        if (!result.isFinal) continue;
        ++finals;
        // No rounding allowance here, unlike the word check above: the collector drops a final
        // that overlaps a kept one by any amount. A final ending at 0.72 followed by one starting
        // at 0.70 would lose the second.
        EXPECT_GE(result.range.start, previousEnd);
        for (const auto& run : result.text.runs) {
            if (run.timeRange) {
                EXPECT_GE(run.timeRange->start, previousEnd) << run.text;
            }
        }
        previousEnd = result.range.end;
    }
    // With fewer finals there would be hardly any boundaries to compare, and the checks in the
    // loop could pass without proving anything.
    EXPECT_GE(finals, 3u);
    // Called only for its effect: it promotes the volatile results still held, so the counters are
    // read from a completed collection.
    collector.finalSegments();
    EXPECT_EQ(collector.counters().droppedFinalResults, 0);
}

TEST(PocketsphinxAnalyzer, WithoutOptionsOnlyFinalTextIsReported) {
    auto analyzer = analyzerWith({});
    const auto results = analyseLive(*analyzer, 0);
    // The checks sit inside a loop, so an empty list would pass them all; this makes sure
    // something was heard.
    ASSERT_FALSE(results.empty());
    for (const auto& result : results) {
        EXPECT_TRUE(result.isFinal);
        for (const auto& run : result.text.runs) {
            EXPECT_EQ(run.timeRange, std::nullopt);
            EXPECT_EQ(run.confidence, std::nullopt);
        }
    }
}

TEST(PocketsphinxAnalyzer, ContextualPhrasesAreLearnedAsTheCallerWroteThem) {
    auto analyzer = analyzerWith({});
    // Only the first string is expected to be learned. "hello" is already in the dictionary, and
    // "Murmelish" is not spelled there, so it has no pronunciation to learn from.
    analyzer->setContext({"Meeting Recorder", "Murmelish", "hello"});
    ASSERT_EQ(analyzer->contextualWords().size(), 1u);
    EXPECT_EQ(analyzer->contextualWords()[0].word, "Meeting_Recorder");
    EXPECT_EQ(analyzer->contextualWords()[0].text, "Meeting Recorder");
}

// Contextual strings, the decoder words they should become and a phrase
// that the text heard then holds (none: no check).
struct ContextCase {
    std::string name;
    std::vector<std::string> strings;
    // Compared in order and with their capitals. A phrase of several words is one decoder word
    // joined by underscores, and the list is empty where nothing should be learned.
    std::vector<std::string> words;
    std::string heard;
};

// `count` different two-word terms, each word one the dictionary spells.
ContextCase manyTerms(std::size_t count) {
    static const char* const names[] = {"Alpha", "Budget", "Atlas",  "Project", "Meeting", "Garden", "Harbor",
                                        "Silver", "Window", "Rocket", "Forest",  "Market",  "Bridge", "Castle",
                                        "Dragon", "Falcon", "Island", "Jungle",  "Kettle",  "Lemon",  "Marble",
                                        "Nickel", "Orange", "Pepper", "Quartz",  "Ribbon",  "Saddle", "Timber",
                                        "Velvet", "Walnut", "Yellow", "Zebra"};
    // "Project Atlas" is the term at index 98, so the heard phrase is in the list only for a count
    // of 99 or more.
    ContextCase many{std::to_string(count) + " terms", {}, {}, "Project Atlas"};
    for (std::size_t index = 0; many.strings.size() < count; ++index) {
        // The index is read as a two-digit number in base 32, the number of names. Index 98 gives
        // 98 / 32 = 3, Project, and 98 % 32 = 2, Atlas. The pairs are all different up to 32 * 32
        // = 1024 terms; after that the first digit wraps and they repeat.
        const std::string first = names[index / std::size(names) % std::size(names)];
        const std::string second = names[index % std::size(names)];
        many.strings.push_back(first + " " + second);
        many.words.push_back(first + "_" + second);
    }
    return many;
}

// Sets the strings, analyses the spoken names and tells what went wrong on
// standard error; the exit status of the child that runs it: 0 when the
// decoder learned the case's words and heard the sentence, with the case's
// phrase as the caller wrote it.
int decodeWithContext(const ContextCase& context) {
    auto analyzer = analyzerWith({});
    analyzer->setContext(context.strings);
    std::vector<std::string> words;
    for (const auto& word : analyzer->contextualWords()) words.push_back(word.word);
    // Checked before any audio is analysed, so status 1 means the learning went wrong and status 2
    // the hearing.
    if (words != context.words) {
        std::cerr << "learned " << words.size() << " words:";
        for (const auto& word : words) std::cerr << " " << word;
        std::cerr << "\n";
        return 1;
    }
    std::string heard;
    for (const auto& result : analyseLive(*analyzer, 0, spokenNames())) heard += result.text.characters() + " ";
    // The overlap with the whole sentence catches contextual words that crowd out ordinary speech.
    // The phrase search is case-sensitive and expects spaces, so "Project_Atlas" left in the text
    // would not match "Project Atlas".
    if (testsupport::wordOverlap(namesSentence, heard) < 0.6 || heard.find(context.heard) == std::string::npos) {
        std::cerr << "heard: " << heard << "\n";
        return 2;
    }
    return 0;
}

TEST(PocketsphinxAnalyzer, ContextualStringsOfAnyFormLeaveTheSpeechHeard) {
    // Each case in a child process of its own: a decoder that aborts takes
    // only its case with it.
    const ContextCase cases[] = {
        {"capitals",
         {"Alice", "Bob", "Budget", "Project Atlas"},
         {"Alice", "Bob", "Budget", "Project_Atlas"},
         "Project Atlas"},
        {"one capitalised name", {"Alice"}, {"Alice"}, ""},
        {"a phrase in lower case", {"project atlas"}, {"project_atlas"}, "project atlas"},
        {"digits", {"R2D2", "2024", "Project 2024"}, {}, ""},
        {"punctuation",
         {"O'Brien", "e-mail", "C++", "...", "Alice(2)", "Bob, Alice", "<s>", "[NOISE] Bob"},
         {"O'Brien"},
         ""},
        {"beyond ASCII", {"Zo\u00EB", "M\u00FCller", "\u6771\u4EAC", "Alice\u00A0Bob"}, {}, ""},
        {"blank", {"", " ", "\t\n", "\u00A0"}, {}, ""},
        {"words the dictionary holds", {"alice", "budget", "hello"}, {}, ""},
        manyTerms(1000),
    };
    for (const auto& context : cases) {
        // The statement runs in the child, so std::exit ends that process alone and hands over the
        // status. An abort ends the child by a signal, which is not an exit with code 0, so it
        // fails this case and the loop goes on to the next.
        EXPECT_EXIT(std::exit(decodeWithContext(context)), testing::ExitedWithCode(0), "") << context.name;
    }
}

// The input callback never delivers anything, so the live thread is stuck inside it until
// cancelling requests a stop through the token.
TEST(PocketsphinxAnalyzer, CancellingEndsTheResultsAndTheLiveThread) {
    auto analyzer = analyzerWith(TranscriberPreset::timeIndexedProgressiveTranscription());
    analyzer->start([](std::stop_token token) -> std::optional<AnalyzerInput> {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // The predicate is always false, so spurious wake-ups do not end the wait; only the stop
        // token does. A plain condition variable has no such wait and would hang the test.
        never.wait(lock, token, [] { return false; });
        return std::nullopt;
    });
    analyzer->cancelAndFinishNow();
    EXPECT_EQ(analyzer->nextResult({}), std::nullopt);
    analyzer->finalizeAndFinishThroughEndOfInput();  // the thread has ended
}

}  // namespace PocketsphinxAnalyzerTests
}  // namespace auren
