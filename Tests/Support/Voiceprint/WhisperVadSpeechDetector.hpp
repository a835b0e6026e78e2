#pragma once

#include <filesystem>
#include <memory>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "Support/Voiceprint/SpeechDetector.hpp"

namespace auren {

// Voice activity on whisper.cpp's Silero detector (linked only where the
// engines are built; elsewhere the constructor fails). It holds one
// single-threaded detector context a thread it is given, each used by one
// call at a time: the detector's small steps gain nothing from threads of
// their own, so the work is spread over blocks instead.
class WhisperVadSpeechDetector final : public SpeechDetector {
public:
    // Loads the voice activity model in whisper.cpp's format (recorded by its
    // SHA-256) once for each of `threads` threads; fails when it cannot be used.
    WhisperVadSpeechDetector(const std::filesystem::path& modelFile, int threads);
    ~WhisperVadSpeechDetector() override;
    WhisperVadSpeechDetector(const WhisperVadSpeechDetector&) = delete;
    WhisperVadSpeechDetector& operator=(const WhisperVadSpeechDetector&) = delete;

    std::size_t concurrency() const override { return contexts_; }
    ModelDescriptor model() const override { return model_; }
    std::vector<SpeechSpan> speech(std::span<const float> samples, std::stop_token token) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ModelDescriptor model_;
    std::size_t contexts_ = 1;
    std::mutex mutex_;
    std::condition_variable released_;
};

}  // namespace auren
