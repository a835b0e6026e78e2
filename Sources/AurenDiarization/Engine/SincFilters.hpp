#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace auren {

// The band-pass filters of a learned sinc filter bank, computed in double
// precision from the learned parameters. Each learned pair (low cut-off,
// band width, in hertz) gives two filters: low = minimumLowHz + |low|, high =
// low + minimumBandHz + |band| kept within [minimumLowHz, sampleRate / 2];
// over the taps' times n = 2π (k - half) / sampleRate for k below half:
//   the even filter  (sin(high n) - sin(low n)) / (n / 2) · window,
//                    2 (high - low) in the middle, mirrored on the right;
//   the odd filter   (cos(low n) - cos(high n)) / (n / 2) · window,
//                    0 in the middle, mirrored and negated on the right;
// each divided by 2 (high - low). All even filters come first, then the odd
// ones, in the order of the pairs.
class SincFilters {
public:
    struct Parameters {
        std::vector<double> lowHz;
        std::vector<double> bandHz;
        // The left half of the window: one value per tap left of the middle.
        std::vector<double> halfWindow;
        double sampleRate = 16000;
        double minimumLowHz = 50;
        double minimumBandHz = 50;
    };

    // Refuses (AurenError::invalidInput) pairs of unequal count, no pair, an
    // empty window or a sample rate that is not positive.
    explicit SincFilters(const Parameters& parameters);

    std::size_t filterCount() const noexcept { return filterCount_; }
    std::size_t kernelSize() const noexcept { return kernelSize_; }
    // The taps of filter `index`.
    std::span<const double> filter(std::size_t index) const;
    // The times n of the left half of the taps.
    const std::vector<double>& tapTimes() const noexcept { return tapTimes_; }
    // Every filter's taps, filter after filter.
    const std::vector<double>& taps() const noexcept { return taps_; }

private:
    std::size_t filterCount_ = 0;
    std::size_t kernelSize_ = 0;
    std::vector<double> tapTimes_;
    std::vector<double> taps_;
};

}  // namespace auren
