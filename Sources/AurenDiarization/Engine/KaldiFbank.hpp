#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace auren {

// Log mel filter-bank features as Kaldi computes them (the front end of the
// speaker-embedding network): 25 ms frames every 10 ms taken only where a
// whole frame fits, each with its mean removed, pre-emphasised, windowed,
// padded to a power of two and turned into a power spectrum; 80 triangular
// bins on Kaldi's mel scale (1127 ln(1 + f/700)) from 20 Hz to half the
// sample rate, and the logarithm of each bin's energy, at least float
// epsilon. No dither: equal input gives equal features.
class KaldiFbank {
public:
    enum class Window { hamming, povey };

    struct Options {
        double sampleRate = 16000;
        double frameMilliseconds = 25;
        double shiftMilliseconds = 10;
        std::size_t bins = 80;
        double lowFrequency = 20;
        // 0 or less: that much below half the sample rate.
        double highFrequency = 0;
        double preemphasis = 0.97;
        Window window = Window::hamming;
        // Samples are multiplied by this first (Kaldi works on 16-bit values).
        double inputScale = 32768;
    };

    explicit KaldiFbank(Options options);
    KaldiFbank(const KaldiFbank&) = delete;
    KaldiFbank& operator=(const KaldiFbank&) = delete;
    ~KaldiFbank();

    const Options& options() const noexcept { return options_; }
    std::size_t frameLength() const noexcept { return frameLength_; }
    std::size_t frameShift() const noexcept { return frameShift_; }
    std::size_t fftLength() const noexcept { return fftLength_; }
    // How many frames `samples` samples give.
    std::size_t frameCount(std::size_t samples) const noexcept;

    // The features of `samples`: frameCount rows of `bins` values, row after row.
    std::vector<float> compute(std::span<const float> samples) const;

private:
    Options options_;
    std::size_t frameLength_ = 0;
    std::size_t frameShift_ = 0;
    std::size_t fftLength_ = 0;
    std::vector<float> window_;
    // Per bin: the first FFT bin it covers and its weights from there on.
    std::vector<std::size_t> binStart_;
    std::vector<std::vector<float>> binWeights_;
    void* fft_ = nullptr;  // FFTW's real transform of fftLength_ values
};

}  // namespace auren
