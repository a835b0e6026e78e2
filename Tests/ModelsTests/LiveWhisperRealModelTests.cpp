#include <gtest/gtest.h>
#include <whisper.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenSpeech/Results/ResultCollector.hpp"
#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperCppWindowDecoder.hpp"
#include "AurenSpeech/Whisper/WhisperModelContext.hpp"
#include "Support/RequireTestModel.hpp"
#include "Support/SpokenMeeting.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestModelConversions.hpp"
#include "Support/TestModels.hpp"

// The live Whisper transcript on real weights (openai/whisper-tiny and -base
// converted by the test tools): the window decoder and the analyzer that
// slides it, on a meeting of two of flite's voices taking turns.

namespace auren {
namespace LiveWhisperRealModelTests {

using testsupport::TemporaryFolder;
using testsupport::TestModels;
namespace TestModelConversions = testsupport::TestModelConversions;

void quietWhisper() {
    whisper_log_set([](auto, const char*, void*) {}, nullptr);
}

// The words of a text in lower case, punctuation dropped, hyphens made spaces
// and the numbers the meeting says written as words.
std::vector<std::string> wordsOf(const std::string& text) {
    static const std::map<std::string, std::string> numbers = {{"10", "ten"}, {"1st", "first"}};
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        const auto number = numbers.find(word);
        words.push_back(number == numbers.end() ? word : number->second);
        word.clear();
    };
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || c == '\'') word += static_cast<char>(std::tolower(byte));
        else flush();
    }
    flush();
    std::erase_if(words, [](const std::string& w) { return w == "'"; });
    return words;
}

// Word error rate of `heard` against `said`: edits over the words said.
double wordErrorRate(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
    std::vector<std::size_t> row(heard.size() + 1);
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= said.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= heard.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (said[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return said.empty() ? 0.0 : static_cast<double>(row.back()) / static_cast<double>(said.size());
}

// The runs of three words `heard` holds more than once and more often than
// `said` does: a phrase said once and written twice.
std::vector<std::string> repeatedPhrases(const std::vector<std::string>& said, const std::vector<std::string>& heard) {
    auto counts = [](const std::vector<std::string>& words) {
        std::map<std::string, int> made;
        for (std::size_t i = 0; i + 3 <= words.size(); ++i) ++made[words[i] + " " + words[i + 1] + " " + words[i + 2]];
        return made;
    };
    const auto saidCounts = counts(said);
    std::vector<std::string> repeated;
    for (const auto& [phrase, count] : counts(heard)) {
        const auto known = saidCounts.find(phrase);
        if (count > std::max(1, known == saidCounts.end() ? 0 : known->second)) repeated.push_back(phrase);
    }
    return repeated;
}

// Two speakers taking turns: the sentences of the planning meeting read in
// turn by flite's slt and rms voices, `pause` seconds of silence before each.
struct TwoVoiceMeeting {
    std::vector<float> samples;
    std::vector<std::string> words;  // what was said, in order

    TwoVoiceMeeting(const std::filesystem::path& folder, std::size_t sentences, double pause) {
        const std::vector<std::string> voices = {"slt", "rms"};
        for (std::size_t index = 0; index < sentences; ++index) {
            const std::string& text = testsupport::meetingSentences()[index % testsupport::meetingSentences().size()];
            const auto speech = testsupport::fliteSpeech(folder / ("turn" + std::to_string(index) + ".wav"), text,
                                                         voices[index % voices.size()]);
            samples.insert(samples.end(), static_cast<std::size_t>(pause * testsupport::spokenRate), 0.0F);
            samples.insert(samples.end(), speech.begin(), speech.end());
            for (auto& word : wordsOf(text)) words.push_back(std::move(word));
        }
        samples.insert(samples.end(), static_cast<std::size_t>(pause * testsupport::spokenRate), 0.0F);
    }

    double seconds() const { return static_cast<double>(samples.size()) / testsupport::spokenRate; }
};

// The live analyzer of en-US over `model`, fed `meeting` in 100 ms inputs as
// fast as it takes them: its final text.
std::string liveFinalText(const std::shared_ptr<const WhisperModelContext>& model, const TwoVoiceMeeting& meeting,
                          WhisperAnalyzerTuning tuning = {}) {
    WhisperCppWindowSettings settings;
    settings.threads = 2;
    auto analyzer = std::make_shared<WhisperAnalyzer>(
        Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
        std::make_unique<WhisperCppWindowDecoder>(model, settings), tuning);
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
    WhisperCppWindowDecoder decoder(WhisperModelContext::load(converted.path), settings);
    const auto heard = decoder.decode({meeting.samples, 0, "en", ""}, {});
    std::string text;
    for (const auto& word : heard) text += word.text;
    const auto words = wordsOf(text);
    std::cout << "tiny heard " << words.size() << " of " << meeting.words.size() << " words in one window of "
              << meeting.seconds() << " s, WER " << wordErrorRate(meeting.words, words) * 100 << " %\n";
    EXPECT_LE(wordErrorRate(meeting.words, words), 0.25) << "heard \"" << text << "\"";
    // The last turn's last word is among the last words heard (a caption
    // of the silence after it may follow).
    const auto tail = words.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(words.size(), 4));
    EXPECT_NE(std::find(tail, words.end(), meeting.words.back()), words.end()) << "heard \"" << text << "\"";
    for (std::size_t index = 1; index < heard.size(); ++index) EXPECT_GE(heard[index].start, heard[index - 1].end);
}

TEST(LiveWhisperRealModel, TheLiveTranscriptOfTwoVoicesTakingTurnsRepeatsNoPhraseAndKeepsItsWords) {
    quietWhisper();
    TestModels models;
    AUREN_REQUIRE_TEST_MODEL(converted, models.converted(TestModelConversions::whisperBase("q8_0")));
    TemporaryFolder folder;
    // Four turns with short pauses, about 25 s.
    const TwoVoiceMeeting meeting(folder.path(), 4, 0.6);
    const std::string text = liveFinalText(WhisperModelContext::load(converted.path), meeting);
    const auto words = wordsOf(text);
    const double rate = wordErrorRate(meeting.words, words);
    std::cout << "live Whisper (base) on " << meeting.seconds() << " s of two voices: WER " << rate * 100 << " %\n";
    EXPECT_LE(rate, 0.10) << "heard \"" << text << "\"";
    EXPECT_EQ(repeatedPhrases(meeting.words, words), std::vector<std::string>{}) << "heard \"" << text << "\"";
}

}  // namespace LiveWhisperRealModelTests
}  // namespace auren
