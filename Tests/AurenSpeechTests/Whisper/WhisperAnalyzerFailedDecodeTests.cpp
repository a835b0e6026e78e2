#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace WhisperAnalyzerFailedDecodeTests {

// How the decodes of a FailingWordsDecoder other than the failing ones go:
// each takes `seconds` on the clock `now` (when set), and those whose numbers
// are in `collapsing` place their second word over four seconds of the
// speech and hear none of the words said then (a decode that lost its place);
// those in `deaf` hear nothing.
struct DecodeScript {
    std::shared_ptr<std::chrono::steady_clock::time_point> now{};
    double seconds = 0;
    std::vector<std::size_t> collapsing{};
    std::vector<std::size_t> deaf{};
};

// A decoder over a stream of words, one a second ("w0" from 0.1 s to 0.6 s,
// "w1" from 1.1 s, ...), that fails the decodes whose numbers (from 0) it is
// given, and records the window of each decode.
class FailingWordsDecoder final : public WhisperWindowDecoder {
public:
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<double, double>> windows;  // start, end on the stream
    };

    FailingWordsDecoder(std::vector<std::size_t> failing, std::shared_ptr<Seen> seen, DecodeScript script = {})
        : failing_(std::move(failing)), seen_(std::move(seen)), script_(std::move(script)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token) override {
        const double seconds = static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate;
        std::size_t index = 0;
        {
            std::lock_guard lock(seen_->mutex);
            index = seen_->windows.size();
            seen_->windows.push_back({window.streamStart, window.streamStart + seconds});
        }
        if (script_.now)
            *script_.now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(script_.seconds));
        for (const std::size_t failing : failing_)
            if (failing == index) throw std::runtime_error("whisper.cpp stopped with status -6.");
        if (std::find(script_.deaf.begin(), script_.deaf.end(), index) != script_.deaf.end()) return {};
        const bool collapses =
            std::find(script_.collapsing.begin(), script_.collapsing.end(), index) != script_.collapsing.end();
        std::vector<WhisperWindowWord> words;
        double lostUntil = 0;
        for (int second = 0;; ++second) {
            const double start = second + 0.1;
            double end = second + 0.6;
            if (end > window.streamStart + seconds) break;
            if (start < window.streamStart || start < lostUntil) continue;
            if (collapses && words.size() == 1 && start + 4 <= window.streamStart + seconds) {
                end = start + 4;
                lostUntil = end;
            }
            words.push_back({" w" + std::to_string(second), start - window.streamStart, end - window.streamStart, 0.9});
        }
        return words;
    }

private:
    std::vector<std::size_t> failing_;
    std::shared_ptr<Seen> seen_;
    DecodeScript script_;
};

// The final words of `seconds` of audio fed live in 0.25 s inputs to an
// analysis over the decoder, to the end of the input; speech but for the
// inputs that start in `silent` (from, to).
std::vector<std::string> finalWords(WhisperAnalyzer& analyzer, double seconds,
                                    std::pair<double, double> silent = {0, 0}) {
    auto next = std::make_shared<double>(0);
    analyzer.start([next, seconds, silent](std::stop_token) -> std::optional<AnalyzerInput> {
        if (*next + 1e-9 >= seconds) return std::nullopt;
        const bool quiet = *next >= silent.first && *next < silent.second;
        AnalyzerInput input{std::vector<float>(4000, quiet ? 0.0F : 0.1F), WhisperAnalyzer::sampleRate, *next};
        *next += 0.25;
        return input;
    });
    analyzer.finalizeAndFinishThroughEndOfInput();
    std::vector<std::string> words;
    while (auto result = analyzer.nextResult({})) {
        if (!result->isFinal) continue;
        for (const auto& run : result->text.runs)
            if (run.text != " ") words.push_back(run.text);
    }
    return words;
}

std::vector<std::string> streamWords(int count) {
    std::vector<std::string> words;
    for (int second = 0; second < count; ++second) words.push_back("w" + std::to_string(second));
    return words;
}

TEST(WhisperAnalyzerFailedDecode, AFailedDecodeLosesNoWordsItsWindowIsDecodedAgain) {
    const struct {
        const char* name;
        std::vector<std::size_t> failing;
    } cases[] = {
        {"no decode fails", {}},
        {"one live decode fails", {1}},
        {"three live decodes in a row fail", {2, 3, 4}},
    };
    for (const auto& c : cases) {
        auto seen = std::make_shared<FailingWordsDecoder::Seen>();
        std::vector<std::size_t> failing = c.failing;
        WhisperAnalyzer analyzer(Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()},
                                 "en", std::make_unique<FailingWordsDecoder>(failing, seen));
        EXPECT_EQ(finalWords(analyzer, 12.0), streamWords(12)) << c.name;
        if (c.failing.empty()) continue;
        // The decode after a failed one starts where the failed one did.
        std::lock_guard lock(seen->mutex);
        const std::size_t after = c.failing.back() + 1;
        ASSERT_LT(after, seen->windows.size()) << c.name;
        EXPECT_LE(seen->windows[after].first, seen->windows[c.failing.front()].first) << c.name;
        EXPECT_GT(seen->windows[after].second, seen->windows[c.failing.back()].second) << c.name;
    }
}

// Decodes slower than the audio (8 s on the analyzer's clock: a busy
// computer), so that each window takes in 8 s of new audio: a window whose
// decodes fail, or whose decode loses its place and then fails to hear the
// rest again, is decoded again later, however long it has grown, and no word
// is let go unheard; nor is the speech of a window whose decode heard
// nothing and that ends in a pause.
TEST(WhisperAnalyzerFailedDecode, SlowDecodesThatFailLoseNoWordsTheirWindowGrowsInstead) {
    const struct {
        const char* name;
        std::vector<std::size_t> failing;
        std::vector<std::size_t> collapsing = {};
        std::vector<std::size_t> deaf = {};
    } cases[] = {
        {"no decode fails", {}},
        {"two decodes in a row fail", {2, 3}},
        {"three decodes in a row fail", {2, 3, 4}},
        {"a decode that lost its place fails to hear the rest again", {3}, {2}},
        // The third decode's window ends at 17 s, after a pause from 15 s.
        {"a decode hears nothing of 8 s of speech before a pause", {}, {}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto seen = std::make_shared<FailingWordsDecoder::Seen>();
        auto now = std::make_shared<std::chrono::steady_clock::time_point>();
        WhisperAnalyzerTuning tuning;
        tuning.clock = [now] { return *now; };
        WhisperAnalyzer analyzer(
            Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
            std::make_unique<FailingWordsDecoder>(c.failing, seen,
                                                  DecodeScript{now, 8.0, c.collapsing, c.deaf}),
            tuning);
        std::vector<std::string> heard;
        EXPECT_NO_THROW(heard = finalWords(analyzer, 48.0, {15, 17}));
        EXPECT_EQ(heard, streamWords(48));
        // Every live decode after the first took in 8 s of new audio.
        std::lock_guard lock(seen->mutex);
        ASSERT_GE(seen->windows.size(), 3U);
        EXPECT_DOUBLE_EQ(seen->windows[2].second - seen->windows[1].second, 8.0);
    }
}

TEST(WhisperAnalyzerFailedDecode, TheLastDecodeThatFailsIsTriedAgainAtOnce) {
    // Decodes every second live, then the last one at the end of the input:
    // it fails once and is tried again on the same window.
    auto seen = std::make_shared<FailingWordsDecoder::Seen>();
    WhisperAnalyzerTuning tuning;
    auto probe = std::make_shared<FailingWordsDecoder::Seen>();
    {
        WhisperAnalyzer counting(Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()},
                                 "en", std::make_unique<FailingWordsDecoder>(std::vector<std::size_t>{}, probe), tuning);
        finalWords(counting, 12.0);
    }
    const std::size_t last = probe->windows.size() - 1;
    WhisperAnalyzer analyzer(Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()},
                             "en", std::make_unique<FailingWordsDecoder>(std::vector<std::size_t>{last}, seen), tuning);
    EXPECT_EQ(finalWords(analyzer, 12.0), streamWords(12));
    std::lock_guard lock(seen->mutex);
    ASSERT_EQ(seen->windows.size(), last + 2);
    EXPECT_EQ(seen->windows[last], seen->windows[last + 1]);
}

TEST(WhisperAnalyzerFailedDecode, DecodesThatKeepFailingEndTheAnalysisWithTheError) {
    auto seen = std::make_shared<FailingWordsDecoder::Seen>();
    WhisperAnalyzerTuning tuning;
    tuning.failedDecodeRetries = 2;
    WhisperAnalyzer analyzer(Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()},
                             "en", std::make_unique<FailingWordsDecoder>(std::vector<std::size_t>{0, 1, 2}, seen), tuning);
    EXPECT_EQ(testsupport::thrownMessage([&] { finalWords(analyzer, 12.0); }), "whisper.cpp stopped with status -6.");
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->windows.size(), 3U);
}

}  // namespace WhisperAnalyzerFailedDecodeTests
}  // namespace auren
