/*
 * Measures how much later one signal appears in another by whitening their cross spectrum and
 * transforming it back into a correlation over lags. The constructor makes one forward and one
 * inverse plan on the first slot's buffers, and peak runs both on the buffers of the slot it is
 * given. A search overwrites that slot's buffers, so nothing carries over from one search to the
 * next.
 */
#include "AurenSpeakers/Echo/EchoPhaseCorrelator.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "AurenSpeakers/Echo/EchoFFTPlanner.hpp"

namespace auren::EchoAnalysis {

namespace {

// A real transform of 524288 samples has 262145 distinct bins, each stored as two doubles.
constexpr std::int64_t correlatorBins = PhaseCorrelator::size / 2 + 1;

}  // namespace

void PhaseCorrelator::FreeBuffer::operator()(double* buffer) const noexcept { fftw_free(buffer); }

PhaseCorrelator::PhaseCorrelator(std::size_t slots) {
    // Every buffer comes from fftw_malloc, so all are aligned as the ones
    // the plans were made with, which lets every slot execute them.
    const auto allocate = [](std::int64_t doubles) {
        Buffer memory(static_cast<double*>(fftw_malloc(static_cast<std::size_t>(doubles) * sizeof(double))));
        if (!memory) throw std::bad_alloc();
        std::fill(memory.get(), memory.get() + doubles, 0.0);
        return memory;
    };
    slots_.resize(std::max<std::size_t>(slots, 1));
    for (Slot& slot : slots_) {
        slot.padded = allocate(size);
        slot.micSpectrum = allocate(2 * correlatorBins);
        slot.sysSpectrum = allocate(2 * correlatorBins);
        // One entry for each lag from -4800 to 24000 inclusive, 28801 in all.
        slot.lags.assign(static_cast<std::size_t>(latestLag - earliestLag + 1), 0.0);
    }
    try {
        // FFTW_ESTIMATE leaves the arrays untouched while planning, so the zeroed buffers stay
        // valid.
        Slot& first = slots_.front();
        const auto planning = EchoFFTPlanner::lock();
        forward_ = fftw_plan_dft_r2c_1d(static_cast<int>(size), first.padded.get(),
                                        reinterpret_cast<fftw_complex*>(first.micSpectrum.get()), FFTW_ESTIMATE);
        inverse_ = fftw_plan_dft_c2r_1d(static_cast<int>(size), reinterpret_cast<fftw_complex*>(first.micSpectrum.get()),
                                        first.padded.get(), FFTW_ESTIMATE);
        if (forward_ == nullptr || inverse_ == nullptr) throw std::bad_alloc();
    } catch (...) {
        // A throwing constructor skips the destructor, so a plan already made is destroyed here.
        // Unwinding has dropped the planning lock by now, which lets release take it again.
        release();
        throw;
    }
}

PhaseCorrelator::~PhaseCorrelator() { release(); }

void PhaseCorrelator::release() noexcept {
    const auto planning = EchoFFTPlanner::lock();
    if (forward_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(forward_));
    if (inverse_ != nullptr) fftw_destroy_plan(static_cast<fftw_plan>(inverse_));
    forward_ = inverse_ = nullptr;
}

void PhaseCorrelator::transform(Slot& slot, std::span<const float> window, double* spectrum) const {
    double* padded = slot.padded.get();
    // Samples beyond the window length are ignored, which leaves at least 364288 zeros behind the
    // signal and keeps the searched lags from wrapping onto real samples.
    const auto count = std::min<std::size_t>(window.size(), static_cast<std::size_t>(length));
    std::copy(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(count), padded);
    std::fill(padded + count, padded + size, 0.0);
    fftw_execute_dft_r2c(static_cast<fftw_plan>(forward_), padded, reinterpret_cast<fftw_complex*>(spectrum));
}

PhaseCorrelator::Peak PhaseCorrelator::peak(std::size_t slotIndex, std::span<const float> microphone,
                                            std::span<const float> system) {
    Slot& slot = slots_.at(slotIndex);
    double* micSpectrum = slot.micSpectrum.get();
    const double* sysSpectrum = slot.sysSpectrum.get();
    // Both forward transforms go through the same padded buffer, so they must run one after the
    // other.
    transform(slot, microphone, micSpectrum);
    transform(slot, system, slot.sysSpectrum.get());
    // The cross spectrum M × conj(S), reduced to its phase.
    for (std::int64_t k = 0; k < correlatorBins; ++k) {
        const double mRe = micSpectrum[2 * k];
        const double mIm = micSpectrum[2 * k + 1];
        const double sRe = sysSpectrum[2 * k];
        const double sIm = sysSpectrum[2 * k + 1];
        const double re = mRe * sRe + mIm * sIm;
        const double im = mIm * sRe - mRe * sIm;
        // The small term keeps a bin where either signal is silent at zero instead of dividing by
        // zero.
        const double scale = 1 / (std::hypot(re, im) + 1e-12);
        micSpectrum[2 * k] = re * scale;
        micSpectrum[2 * k + 1] = im * scale;
    }
    const double* correlation = slot.padded.get();
    // The inverse destroys its input spectrum and is unnormalised; the common factor all but
    // cancels in the ratio below.
    fftw_execute_dft_c2r(static_cast<fftw_plan>(inverse_), reinterpret_cast<fftw_complex*>(micSpectrum),
                         slot.padded.get());

    std::vector<double>& lags = slot.lags;
    for (std::int64_t d = earliestLag; d <= latestLag; ++d) {
        // Negative lags sit at the end of the circular correlation: -4800 is read at 519488.
        const std::int64_t at = d < 0 ? size + d : d;
        lags[static_cast<std::size_t>(d - earliestLag)] = std::fabs(correlation[at]);
    }
    // The first greatest value: the most negative lag on a tie.
    const auto best = std::max_element(lags.begin(), lags.end());
    std::vector<double>& sorted = slot.sorted;
    // Finding the median reorders its input, so it works on a copy and the best position stays
    // valid in lags.
    sorted = lags;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const auto index = static_cast<std::int64_t>(best - lags.begin());
    // Two silent windows give lag -4800 with ratio 0, so the lag means little without its ratio.
    return Peak{index + earliestLag, *best / (*middle + 1e-12)};
}

}  // namespace auren::EchoAnalysis
