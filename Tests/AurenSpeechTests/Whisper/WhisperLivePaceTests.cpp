#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperLivePace.hpp"

namespace auren {
namespace WhisperLivePaceTests {

constexpr double rate = 16000;

std::int64_t samplesOf(double seconds) { return static_cast<std::int64_t>(seconds * rate); }

// The window ends and steps of a live input whose decodes take `costs`
// seconds in turn (round again after the last), over `seconds` of audio.
struct Paced {
    std::vector<double> ends;
    std::vector<double> steps;  // the step after each decode
};

Paced paced(const std::vector<double>& costs, double seconds, double longest = 10) {
    WhisperLivePace pace(1, longest, rate);
    Paced made;
    std::int64_t through = 0;
    for (std::size_t index = 0;; ++index) {
        const std::int64_t end = pace.nextEnd(through);
        if (end > samplesOf(seconds)) break;
        pace.decoded(end, costs[index % costs.size()]);
        made.ends.push_back(static_cast<double>(end) / rate);
        made.steps.push_back(pace.step());
        through = end;
    }
    return made;
}

TEST(WhisperLivePace, TheStepFollowsTheQuickestRecentDecodeAndAWindowFarBehindTakesTheAudioWaiting) {
    const struct {
        const char* name;
        std::vector<double> costs;
        double seconds;
        std::vector<double> ends;
        std::vector<double> steps;
        double longest = 10;
    } cases[] = {
        {"decodes that keep up", {0.4, 0.9, 0.2}, 5, {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}},
        // The decodes after slow ones take the audio waiting at once, a
        // second apart all the same.
        {"one slow decode", {0.3, 2.6, 0.3, 0.3, 0.3}, 6, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}},
        // Two slow decodes in four: 6 s wait past the seventh window, and
        // the next one takes them at once (a window far behind never takes
        // more than the longest step: the last case).
        {"two slow decodes in four", {0.3, 2.6, 2.6, 0.3}, 13, {1, 2, 3, 4, 5, 6, 7, 13},
         {1, 1, 1, 1, 1, 1, 1, 1}},
        {"decodes slower than a step", {2.5}, 11, {1, 3.5, 6, 8.5, 11}, {2.5, 2.5, 2.5, 2.5, 2.5}},
        {"decodes slower than a step from the second on", {0.5, 3, 3, 3, 3}, 10, {1, 2, 3, 4, 7, 10},
         {1, 1, 1, 3, 3, 1}},
        {"decodes slower than the longest step", {30}, 16, {1, 8.5, 16}, {7.5, 7.5, 7.5}, 7.5},
        // 9 s wait after the second window; the third takes 5 of them, the
        // longest step, and the windows after it go on a second apart.
        {"far behind, the longest step's audio at most", {0.3, 9, 0.3}, 10, {1, 2, 7, 8, 9}, {1, 1, 1, 1, 1}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Paced made = paced(c.costs, c.seconds, c.longest);
        EXPECT_EQ(made.ends, c.ends);
        EXPECT_EQ(made.steps, c.steps);
    }
}

// A decoder that hears nothing; it notes where each window ended.
class NotingWindowDecoder final : public WhisperWindowDecoder {
public:
    explicit NotingWindowDecoder(std::shared_ptr<std::vector<double>> ends) : ends_(std::move(ends)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token) override {
        ends_->push_back(window.streamStart + static_cast<double>(window.samples.size()) / rate);
        return {};
    }

private:
    std::shared_ptr<std::vector<double>> ends_;
};

TEST(WhisperLivePace, ALiveInputsWindowsEndOnWholeStepsWhereverItsInputsEnd) {
    // Inputs of 0.37 s and of 1.3 s: the windows end every second of the
    // stream all the same, and the last one where the input does.
    for (const double input : {0.37, 1.3}) {
        SCOPED_TRACE(input);
        auto ends = std::make_shared<std::vector<double>>();
        WhisperAnalyzer analyzer(
            Module{SpeechBackend::speech, "en-US", TranscriberPreset::timeIndexedProgressiveTranscription()}, "en",
            std::make_unique<NotingWindowDecoder>(ends));
        std::int64_t at = 0;
        const std::int64_t total = samplesOf(5.5);
        analyzer.start([&](std::stop_token) -> std::optional<AnalyzerInput> {
            if (at >= total) return std::nullopt;
            const std::int64_t size = std::min(total - at, static_cast<std::int64_t>(input * rate));
            AnalyzerInput made{std::vector<float>(static_cast<std::size_t>(size), 0.0F), rate,
                               static_cast<double>(at) / rate};
            at += size;
            return made;
        });
        analyzer.finalizeAndFinishThroughEndOfInput();
        EXPECT_EQ(*ends, (std::vector<double>{1, 2, 3, 4, 5, 5.5}));
    }
}

}  // namespace WhisperLivePaceTests
}  // namespace auren
