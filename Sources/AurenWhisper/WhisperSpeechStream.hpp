#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "AurenWhisper/WhisperSpanPlan.hpp"

namespace auren {

// whisper.cpp's voice activity detector (Silero) read piece by piece while
// audio arrives: the samples go to the detector in whole windows of 512 as
// they come, its state carried from piece to piece, and the speech so far is
// read from all probabilities by whisper.cpp's rules (WhisperSpeechRanges)
// as if the audio ended here, so that speech still going on shows up to the
// last whole window. Samples are 16 kHz mono. One caller at a time. Without
// whisper.cpp in the build the constructor throws.
class WhisperSpeechStream {
public:
    static constexpr std::int64_t sampleRate = 16000;

    // Throws `unavailable` when the model does not load.
    explicit WhisperSpeechStream(const std::filesystem::path& voiceActivityModel);
    ~WhisperSpeechStream();
    WhisperSpeechStream(const WhisperSpeechStream&) = delete;
    WhisperSpeechStream& operator=(const WhisperSpeechStream&) = delete;

    // Feeds samples; throws `incomplete` when the detector fails.
    void append(std::span<const float> samples);
    // Feeds what waits of a last partial window; nothing more may follow.
    void finish();

    // The speech ranges found so far, in samples since the first one fed.
    std::vector<SampleRange> speech() const;
    // Samples the detector has gone through.
    std::int64_t analysed() const noexcept { return analysed_; }

private:
    void detect(std::span<const float> samples);

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<float> waiting_;
    std::vector<float> probabilities_;
    std::int64_t analysed_ = 0;
    bool finished_ = false;
};

}  // namespace auren
