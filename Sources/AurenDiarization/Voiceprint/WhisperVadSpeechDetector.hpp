#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include "AurenDiarization/Voiceprint/SpeechDetector.hpp"

namespace auren {

// Voice activity on whisper.cpp's Silero detector (linked only where the
// engines are built; elsewhere the constructor fails). One detector context,
// used by one call at a time.
class WhisperVadSpeechDetector final : public SpeechDetector {
public:
    // Loads the voice activity model in whisper.cpp's format (recorded by its
    // SHA-256) for `threads` threads; fails when it cannot be used.
    WhisperVadSpeechDetector(const std::filesystem::path& modelFile, int threads);
    ~WhisperVadSpeechDetector() override;
    WhisperVadSpeechDetector(const WhisperVadSpeechDetector&) = delete;
    WhisperVadSpeechDetector& operator=(const WhisperVadSpeechDetector&) = delete;

    ModelDescriptor model() const override { return model_; }
    std::vector<SpeechSpan> speech(std::span<const float> samples, std::stop_token token) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    ModelDescriptor model_;
    std::mutex mutex_;
};

}  // namespace auren
