#pragma once

#include <filesystem>

#include "AurenDictation/Live/VoiceActivityReader.hpp"
#include "AurenWhisper/WhisperSpeechStream.hpp"

namespace auren {

// The voice activity of a dictation by whisper.cpp's detector (Silero).
class WhisperVoiceActivityReader final : public VoiceActivityReader {
public:
    // Throws std::runtime_error when the model does not load.
    explicit WhisperVoiceActivityReader(const std::filesystem::path& model) : stream_(model) {}

    void append(std::span<const float> samples) override { stream_.append(samples); }
    void finish() override { stream_.finish(); }
    std::vector<SampleRange> speech() const override { return stream_.speech(); }
    std::int64_t analysed() const override { return stream_.analysed(); }

private:
    WhisperSpeechStream stream_;
};

}  // namespace auren
