#include "AurenSpeakers/Echo/EchoPhaseCorrelator.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "AurenSpeakers/Echo/EchoFFTPlanner.hpp"

namespace auren::EchoAnalysis {

namespace {

constexpr std::int64_t correlatorBins = PhaseCorrelator::size / 2 + 1;

double* correlatorAllocate(std::int64_t doubles) {
    auto* memory = static_cast<double*>(fftw_malloc(static_cast<std::size_t>(doubles) * sizeof(double)));
    if (memory == nullptr) throw std::bad_alloc();
    std::fill(memory, memory + doubles, 0.0);
    return memory;
}

}  // namespace

PhaseCorrelator::PhaseCorrelator() : lags_(static_cast<std::size_t>(latestLag - earliestLag + 1), 0.0) {
    try {
        padded_ = correlatorAllocate(size);
        micSpectrum_ = correlatorAllocate(2 * correlatorBins);
        sysSpectrum_ = correlatorAllocate(2 * correlatorBins);
        const auto planning = EchoFFTPlanner::lock();
        forward_ = fftw_plan_dft_r2c_1d(static_cast<int>(size), padded_,
                                        reinterpret_cast<fftw_complex*>(micSpectrum_), FFTW_ESTIMATE);
        inverse_ = fftw_plan_dft_c2r_1d(static_cast<int>(size), reinterpret_cast<fftw_complex*>(micSpectrum_),
                                        padded_, FFTW_ESTIMATE);
        if (forward_ == nullptr || inverse_ == nullptr) throw std::bad_alloc();
    } catch (...) {
        release();
        throw;
    }
}

PhaseCorrelator::~PhaseCorrelator() { release(); }

void PhaseCorrelator::release() noexcept {
    {
        const auto planning = EchoFFTPlanner::lock();
        if (forward_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(forward_));
        if (inverse_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(inverse_));
    }
    forward_ = inverse_ = nullptr;
    fftw_free(padded_);
    fftw_free(micSpectrum_);
    fftw_free(sysSpectrum_);
    padded_ = micSpectrum_ = sysSpectrum_ = nullptr;
}

void PhaseCorrelator::transform(std::span<const float> window, double* spectrum) {
    const auto count = std::min<std::size_t>(window.size(), static_cast<std::size_t>(length));
    std::copy(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(count), padded_);
    std::fill(padded_ + count, padded_ + size, 0.0);
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), padded_, reinterpret_cast<fftw_complex*>(spectrum));
}

PhaseCorrelator::Peak PhaseCorrelator::peak(std::span<const float> microphone, std::span<const float> system) {
    transform(microphone, micSpectrum_);
    transform(system, sysSpectrum_);
    // The cross spectrum M × conj(S), reduced to its phase.
    for (std::int64_t k = 0; k < correlatorBins; ++k) {
        const double mRe = micSpectrum_[2 * k];
        const double mIm = micSpectrum_[2 * k + 1];
        const double sRe = sysSpectrum_[2 * k];
        const double sIm = sysSpectrum_[2 * k + 1];
        const double re = mRe * sRe + mIm * sIm;
        const double im = mIm * sRe - mRe * sIm;
        const double scale = 1 / (std::hypot(re, im) + 1e-12);
        micSpectrum_[2 * k] = re * scale;
        micSpectrum_[2 * k + 1] = im * scale;
    }
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_), reinterpret_cast<fftw_complex*>(micSpectrum_), padded_);

    for (std::int64_t d = earliestLag; d <= latestLag; ++d) {
        const std::int64_t at = d < 0 ? size + d : d;
        lags_[static_cast<std::size_t>(d - earliestLag)] = std::fabs(padded_[at]);
    }
    // The first greatest value: the most negative lag on a tie.
    const auto best = std::max_element(lags_.begin(), lags_.end());
    sorted_ = lags_;
    const auto middle = sorted_.begin() + static_cast<std::ptrdiff_t>(sorted_.size() / 2);
    std::nth_element(sorted_.begin(), middle, sorted_.end());
    const auto index = static_cast<std::int64_t>(best - lags_.begin());
    return Peak{index + earliestLag, *best / (*middle + 1e-12)};
}

}  // namespace auren::EchoAnalysis
