#pragma once

// A window decoder on a fake clock, for the live Whisper tests on real weights.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <stop_token>
#include <utility>
#include <vector>

#include "AurenSpeech/Whisper/WhisperAnalyzer.hpp"
#include "AurenSpeech/Whisper/WhisperWindowDecoder.hpp"

namespace auren::testsupport {

// A window decoder whose decodes take `seconds()` of a fake clock each, as a
// slower or busier computer's decodes take them.
class TimedWindowDecoder final : public WhisperWindowDecoder {
public:
    TimedWindowDecoder(std::unique_ptr<WhisperWindowDecoder> inner, std::function<double()> seconds,
                       std::shared_ptr<std::chrono::steady_clock::time_point> now)
        : inner_(std::move(inner)), seconds_(std::move(seconds)), now_(std::move(now)) {}

    std::vector<WhisperWindowWord> decode(const WhisperWindow& window, std::stop_token token) override {
        *now_ += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds_()));
        std::vector<WhisperWindowWord> words = inner_->decode(window, token);
        // AUREN_LIVE_TRACE=1 prints every window and the words heard in it.
        if (std::getenv("AUREN_LIVE_TRACE") != nullptr) {
            const double seconds = static_cast<double>(window.samples.size()) / WhisperAnalyzer::sampleRate;
            std::cout << "  window " << window.streamStart << " - " << window.streamStart + seconds << ":";
            for (const auto& word : words)
                std::cout << " " << word.text << "[" << window.streamStart + word.start << "-"
                          << window.streamStart + word.end << "]";
            std::cout << "\n";
        }
        return words;
    }

private:
    std::unique_ptr<WhisperWindowDecoder> inner_;
    std::function<double()> seconds_;
    std::shared_ptr<std::chrono::steady_clock::time_point> now_;
};

}  // namespace auren::testsupport
