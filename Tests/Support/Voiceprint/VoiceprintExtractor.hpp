#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace auren {

// A voiceprint of a stretch of 16 kHz speech: 25 ms frames every 10 ms, a
// power spectrum, 40 log-mel bands and their cepstrum; of the loud frames,
// the mean and the standard deviation of cepstral coefficients 1 ... 20 (the
// level, coefficient 0, is left out). Pure; one extractor may serve several
// threads. The spectrum is FFTW's, on a plan made once with the extractor.
class VoiceprintExtractor {
public:
    static constexpr std::size_t frameSamples = 400;
    static constexpr std::size_t hopSamples = 160;
    static constexpr std::size_t fftSize = 512;
    static constexpr std::size_t melBands = 40;
    static constexpr std::size_t coefficients = 20;
    static constexpr std::size_t dimension = 2 * coefficients;

    VoiceprintExtractor();
    ~VoiceprintExtractor();
    VoiceprintExtractor(const VoiceprintExtractor&) = delete;
    VoiceprintExtractor& operator=(const VoiceprintExtractor&) = delete;

    // The `dimension` values, or none when the stretch holds no loud frame.
    std::vector<float> voiceprint(std::span<const float> samples) const;

    // Cepstral coefficients 1 ... 20 of one frame of `frameSamples` samples,
    // and the frame's mean square (after pre-emphasis) in `energy`.
    std::vector<double> cepstrum(std::span<const float> frame, double& energy) const;

private:
    std::vector<double> window_;
    std::vector<std::vector<std::pair<std::size_t, double>>> filters_;  // (bin, weight) per band
    std::vector<double> dct_;                                           // coefficients × melBands
    void* plan_ = nullptr;  // FFTW's real transform of fftSize values
};

}  // namespace auren
