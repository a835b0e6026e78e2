#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace WhisperAnalyzerFailedDecodeTests {

// A decoder over a stream of words, one a second ("w0" from 0.1 s to 0.6 s,
// "w1" from 1.1 s, ...), that fails the decodes whose numbers (from 0) it is
// given, and records the window of each decode.
class FailingWordsDecoder final : public WhisperWindowDecoder {
public:
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<double, double>> windows;  // start, end on the stream
    };

    FailingWordsDecoder(std::vector<std::size_t> failing, std::shared_ptr<Seen> seen)
        : failing_(std::move(failing)), seen_(std::move(seen)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token) override {
        const double seconds = static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate;
        std::size_t index = 0;
        {
            std::lock_guard lock(seen_->mutex);
            index = seen_->windows.size();
            seen_->windows.push_back({window.streamStart, window.streamStart + seconds});
        }
        for (const std::size_t failing : failing_)
            if (failing == index) throw std::runtime_error("whisper.cpp stopped with status -6.");
        std::vector<WhisperWindowWord> words;
        for (int second = 0;; ++second) {
            const double start = second + 0.1;
            const double end = second + 0.6;
            if (end > window.streamStart + seconds) break;
            if (start < window.streamStart) continue;
            words.push_back({" w" + std::to_string(second), start - window.streamStart, end - window.streamStart, 0.9});
        }
        return words;
    }

private:
    std::vector<std::size_t> failing_;
    std::shared_ptr<Seen> seen_;
};

// The final words of `seconds` of audio fed live in 0.25 s inputs to an
// analysis over the decoder, to the end of the input.
std::vector<std::string> finalWords(WhisperAnalyzer& analyzer, double seconds) {
    auto next = std::make_shared<double>(0);
    analyzer.start([next, seconds](std::stop_token) -> std::optional<AnalyzerInput> {
        if (*next + 1e-9 >= seconds) return std::nullopt;
        AnalyzerInput input{std::vector<float>(4000, 0.1F), WhisperAnalyzer::sampleRate, *next};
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
