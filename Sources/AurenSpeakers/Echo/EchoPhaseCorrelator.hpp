#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace auren::EchoAnalysis {

// The delay of the call's audio in the microphone over one 10-second window,
// by cross-correlation with the phase transform: both windows zero-padded to
// 2^19 samples, their cross spectrum reduced to its phase, and the largest
// absolute correlation searched from −300 ms to +1500 ms. The transforms are
// planned once, with the object; one object serves one search at a time.
class PhaseCorrelator {
public:
    static constexpr std::int64_t length = 160'000;
    static constexpr std::int64_t size = 524'288;
    static constexpr std::int64_t earliestLag = -4'800;
    static constexpr std::int64_t latestLag = 24'000;

    struct Peak {
        // Samples; positive when the microphone hears the call later.
        std::int64_t lag = 0;
        // The peak over the median of every searched lag.
        double ratio = 0;

        bool operator==(const Peak&) const = default;
    };

    PhaseCorrelator();
    ~PhaseCorrelator();

    PhaseCorrelator(const PhaseCorrelator&) = delete;
    PhaseCorrelator& operator=(const PhaseCorrelator&) = delete;

    // Two windows of `length` samples (a shorter one is padded with zeros).
    // The most negative lag wins a tie.
    Peak peak(std::span<const float> microphone, std::span<const float> system);

private:
    // Zero-pads `window` into `padded_` and transforms it into `spectrum`.
    void transform(std::span<const float> window, double* spectrum);
    void release() noexcept;

    void* forward_ = nullptr;
    void* inverse_ = nullptr;
    double* padded_ = nullptr;
    double* micSpectrum_ = nullptr;
    double* sysSpectrum_ = nullptr;
    std::vector<double> lags_;
    std::vector<double> sorted_;
};

}  // namespace auren::EchoAnalysis
