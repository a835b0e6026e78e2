/*
 * Turns learned cut-offs and band widths into a table of filter taps, all computed once in the
 * constructor; the accessors then only read it. Each pair fills two rows, its even filter at row
 * `pair` and its odd one at `pairs + pair`, and only the left half is calculated, the right half
 * being its mirror.
 */
#include "AurenDiarization/Engine/SincFilters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

SincFilters::SincFilters(const Parameters& parameters) {
    const auto pairs = parameters.lowHz.size();
    const auto half = parameters.halfWindow.size();
    if (pairs == 0 || parameters.bandHz.size() != pairs || half == 0 || !(parameters.sampleRate > 0)) {
        throw AurenError::invalidInput("The sinc filter bank's parameters do not describe any filter.");
    }
    filterCount_ = 2 * pairs;
    kernelSize_ = 2 * half + 1;
    tapTimes_.resize(half);
    for (std::size_t k = 0; k < half; ++k) {
        // k stays below half, so no time is zero and the divisions by n / 2 are defined.
        tapTimes_[k] = 2 * std::numbers::pi * (static_cast<double>(k) - static_cast<double>(half)) / parameters.sampleRate;
    }
    taps_.assign(filterCount_ * kernelSize_, 0.0);
    for (std::size_t pair = 0; pair < pairs; ++pair) {
        // The learned values may be negative. With the default minimums, -30 and 100 give low =
        // 80, high = 230 and a band of 150.
        const double low = parameters.minimumLowHz + std::fabs(parameters.lowHz[pair]);
        const double high = std::clamp(low + parameters.minimumBandHz + std::fabs(parameters.bandHz[pair]),
                                       parameters.minimumLowHz, parameters.sampleRate / 2);
        const double band = high - low;
        // A low cut-off at or above half the sample rate ends here, since high is clamped to that
        // limit; the negated test catches NaN too.
        if (!(band > 0)) throw AurenError::invalidInput("The sinc filter bank has a filter without a pass band.");
        double* even = taps_.data() + pair * kernelSize_;
        double* odd = taps_.data() + (pairs + pair) * kernelSize_;
        for (std::size_t k = 0; k < half; ++k) {
            const double n = tapTimes_[k];
            const double evenTap = (std::sin(high * n) - std::sin(low * n)) / (n / 2) * parameters.halfWindow[k];
            const double oddTap = (std::cos(low * n) - std::cos(high * n)) / (n / 2) * parameters.halfWindow[k];
            even[k] = evenTap / (2 * band);
            even[kernelSize_ - 1 - k] = evenTap / (2 * band);
            odd[k] = oddTap / (2 * band);
            odd[kernelSize_ - 1 - k] = -oddTap / (2 * band);
        }
        // This is the limit of the even formula at n = 0 over the same divisor, so the middle tap
        // is 1 with no window value applied.
        even[half] = 2 * band / (2 * band);
        odd[half] = 0;
    }
}

std::span<const double> SincFilters::filter(std::size_t index) const {
    return std::span<const double>(taps_).subspan(index * kernelSize_, kernelSize_);
}

}  // namespace auren
