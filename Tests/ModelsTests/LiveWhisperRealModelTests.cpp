#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"
#include "Support/TwoVoiceMeeting.hpp"
#include "Support/WordEdits.hpp"

// The live Whisper transcript on real weights (openai/whisper-tiny and -base
// converted by the test tools): the window decoder and the analyzer that
// slides it, on a meeting of two of flite's voices taking turns.

namespace auren {
namespace LiveWhisperRealModelTests {

using testsupport::TemporaryFolder;
using testsupport::TestModels;
using testsupport::TestModelConversion;
using testsupport::TwoVoiceMeeting;
namespace TestModelConversions = testsupport::TestModelConversions;

void quietWhisper() {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
}

// Each converted model loaded once for the whole run, for every test of it.
std::shared_ptr<const WhisperModelContext> loadedModel(const std::filesystem::path& file) {
    static std::map<std::filesystem::path, std::shared_ptr<const WhisperModelContext>> loaded;
    std::shared_ptr<const WhisperModelContext>& model = loaded[file];
    if (!model) model = WhisperModelContext::load(file);
    return model;
}

// How far the end of `text` is from `said` heard whole and in order: the
// fewest word edits between `said` and the last words of `text`, taking up to
// `slack` words more or fewer than `said` has.
std::size_t tailEdits(const std::vector<std::string>& said, const std::string& text, std::size_t slack) {
    const std::vector<std::string> heard = TwoVoiceMeeting::wordsOf(text);
    std::size_t fewest = said.size();
    for (std::size_t count = said.size() > slack ? said.size() - slack : 0;
         count <= std::min(heard.size(), said.size() + slack); ++count) {
        const std::vector<std::string> tail(heard.end() - static_cast<std::ptrdiff_t>(count), heard.end());
        fewest = std::min(fewest, testsupport::wordEdits(said, tail));
    }
    return fewest;
}

// A window decoder that takes `seconds` of a fake clock a decode, as a
// slower computer's decodes take them.
class TimedWindowDecoder final : public WhisperWindowDecoder {
public:
    TimedWindowDecoder(std::unique_ptr<WhisperWindowDecoder> inner, double seconds,
                       std::shared_ptr<std::chrono::steady_clock::time_point> now)
        : inner_(std::move(inner)), seconds_(seconds), now_(std::move(now)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token token) override {
        *now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds_));
        return inner_->decode(window, token);
    }

private:
    std::unique_ptr<WhisperWindowDecoder> inner_;
    double seconds_;
    std::shared_ptr<std::chrono::steady_clock::time_point> now_;
};

// The live analyzer of en-US over `model`, fed `meeting` in 100 ms inputs as
// fast as it takes them, each decode taking `decodeSeconds` on the
// analyzer's clock: its final text.
std::string liveFinalText(const std::shared_ptr<const WhisperModelContext>& model, const TwoVoiceMeeting& meeting,
                          double decodeSeconds) {
    WhisperCppWindowSettings settings;
    settings.threads = 2;
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    WhisperAnalyzerTuning tuning;
    tuning.clock = [now] { return *now; };
    auto analyzer = std::make_shared<WhisperAnalyzer>(
        Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
        std::make_unique<TimedWindowDecoder>(std::make_unique<WhisperCppWindowDecoder>(model, settings),
                                             decodeSeconds, now),
        tuning);
    std::size_t next = 0;
    analyzer->start([&](std::stop_token) -> std::optional<AnalyzerInput> {
        if (next >= meeting.samples.size()) return std::nullopt;
        const std::size_t end = std::min(meeting.samples.size(), next + 1600);
        AnalyzerInput input{std::vector<float>(meeting.samples.begin() + static_cast<std::ptrdiff_t>(next),
                                               meeting.samples.begin() + static_cast<std::ptrdiff_t>(end)),
                            WhisperAnalyzer::sampleRate, static_cast<double>(next) / WhisperAnalyzer::sampleRate};
        next = end;
        return input;
    });
    analyzer->finalizeAndFinishThroughEndOfInput();
    ResultCollector collector([](const TranscriptUpdate&) {});
    while (auto result = analyzer->nextResult({})) collector.accept(*result);
    std::string text;
    for (const auto& segment : collector.finalSegments()) text += (text.empty() ? "" : " ") + segment.text;
    return text;
}

TEST(LiveWhisperRealModel, AWindowWithAChangeOfSpeakerIsDecodedToItsEnd) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperTiny("q8_0")));
    TemporaryFolder folder;
    // Five turns, about 26 s: the decode must not stop at the first change.
    const TwoVoiceMeeting meeting(folder.path(), 5, 0.5);
    ASSERT_LE(meeting.seconds(), 30.0);
    WhisperCppWindowSettings settings;
    settings.threads = 2;
    WhisperCppWindowDecoder decoder(loadedModel(converted.path), settings);
    const auto heard = decoder.decode({meeting.samples, 0, "en", ""}, {});
    std::string text;
    for (const auto& word : heard) text += word.text;
    const auto words = TwoVoiceMeeting::wordsOf(text);
    std::cout << "tiny heard " << words.size() << " of " << meeting.words.size() << " words in one window of "
              << meeting.seconds() << " s, WER " << meeting.wordErrorRate(text) * 100 << " %\n";
    EXPECT_LE(meeting.wordErrorRate(text), 0.25) << "heard \"" << text << "\"";
    // The last turn's last word is among the last words heard (a caption
    // of the silence after it may follow).
    const auto tail = words.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(words.size(), 4));
    EXPECT_NE(std::find(tail, words.end(), meeting.words.back()), words.end()) << "heard \"" << text << "\"";
    for (std::size_t index = 1; index < heard.size(); ++index) EXPECT_GE(heard[index].start, heard[index - 1].end);
}

TEST(LiveWhisperRealModel, TheLiveTranscriptOfTwoVoicesTakingTurnsRepeatsNoPhraseAndKeepsItsWords) {
    quietWhisper();
    TestModels models;
    TemporaryFolder folder;
    // Five turns with pauses of a second, about 30 s.
    const TwoVoiceMeeting meeting(folder.path(), 5, 1.0);
    const std::vector<std::string> lastTurn = TwoVoiceMeeting::wordsOf(testsupport::meetingSentences()[4]);
    struct ModelCase {
        const char* name;
        TestModelConversion conversion;
        double worstRate;             // word error rate
        std::size_t lastTurnMisheard;  // words of the last turn heard otherwise, left out or added at most
    };
    const ModelCase cases[] = {
        {"base", TestModelConversions::whisperBase("q8_0"), 0.07, 1},
        {"tiny", TestModelConversions::whisperTiny("q8_0"), 0.12, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AUREN_REQUIRE_TEST_MODEL(converted, models.converted(c.conversion));
        const auto model = loadedModel(converted.path);
        // A decode a second, and a decode every 2.5 s as two tracks on two
        // cores make them.
        for (const double decodeSeconds : {0.5, 2.5}) {
            SCOPED_TRACE(decodeSeconds);
            const std::string text = liveFinalText(model, meeting, decodeSeconds);
            const double rate = meeting.wordErrorRate(text);
            std::cout << "live Whisper (" << c.name << ") on " << meeting.seconds() << " s of two voices, decodes of "
                      << decodeSeconds << " s: WER " << rate * 100 << " %\n";
            EXPECT_LE(rate, 0.10) << "heard \"" << text << "\"";
            EXPECT_LE(rate, c.worstRate) << "heard \"" << text << "\"";
            EXPECT_EQ(meeting.repeatedPhrases(text), std::vector<std::string>{}) << "heard \"" << text << "\"";
            // The last turn ends the transcript whole and in order (the
            // final decode at the end of the input keeps all of it).
            EXPECT_LE(tailEdits(lastTurn, text, c.lastTurnMisheard), c.lastTurnMisheard)
                << "heard \"" << text << "\"";
        }
    }
}

}  // namespace LiveWhisperRealModelTests
}  // namespace auren
