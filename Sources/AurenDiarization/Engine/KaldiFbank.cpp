/*
 * Turns a run of samples into rows of log mel energies. The constructor settles what does not
 * depend on the samples: the frame and transform lengths, the window, each mel bin's weights over
 * the FFT bins, and the FFTW plan. `compute` then takes each frame through scaling, mean removal,
 * pre-emphasis, window, transform and bin sums. It changes no member and works in buffers of its
 * own, so calls may overlap on one object, while making and destroying the plan go through
 * EchoFFTPlanner's lock.
 */
#include "AurenDiarization/Engine/KaldiFbank.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSpeakers/Echo/EchoFFTPlanner.hpp"

namespace auren {

namespace {

double kaldiMel(double frequency) { return 1127.0 * std::log(1.0 + frequency / 700.0); }

// A whole number of samples from a duration, or 0 when it is out of range.
std::size_t kaldiSamples(double sampleRate, double milliseconds) {
    const double samples = sampleRate * milliseconds / 1000.0;
    // The range test comes before the cast because converting a NaN or an oversized double to an
    // integer is undefined. The cast drops the fraction: 11025 Hz over 25 ms is 275.625, so 275
    // samples.
    if (!std::isfinite(samples) || samples < 1 || samples > 1e7) return 0;
    return static_cast<std::size_t>(samples);
}

}  // namespace

KaldiFbank::KaldiFbank(Options options) : options_(options) {
    frameLength_ = kaldiSamples(options.sampleRate, options.frameMilliseconds);
    frameShift_ = kaldiSamples(options.sampleRate, options.shiftMilliseconds);
    const double nyquist = options.sampleRate / 2;
    // A setting of -400 at 16000 Hz gives 8000 - 400 = 7600 Hz.
    const double high = options.highFrequency > 0 ? options.highFrequency : nyquist + options.highFrequency;
    // The frequency comparisons are negated as a whole so that a NaN, which fails them all, is
    // refused too.
    if (frameLength_ == 0 || frameShift_ == 0 || options.bins == 0 || options.bins > 1024 ||
        !(options.lowFrequency >= 0 && options.lowFrequency < high && high <= nyquist)) {
        throw AurenError::invalidInput("The filter-bank settings are out of range.");
    }
    // The smallest power of two that holds a frame: 400 samples give 512.
    fftLength_ = 1;
    while (fftLength_ < frameLength_) fftLength_ *= 2;

    window_.resize(frameLength_);
    const double denominator = static_cast<double>(frameLength_ - 1);
    for (std::size_t index = 0; index < frameLength_; ++index) {
        const double cosine = std::cos(2 * std::numbers::pi * static_cast<double>(index) / denominator);
        window_[index] = static_cast<float>(options.window == Window::hamming ? 0.54 - 0.46 * cosine
                                                                               : std::pow(0.5 - 0.5 * cosine, 0.85));
    }

    const double lowMel = kaldiMel(options.lowFrequency);
    // The triangles share evenly spaced edges, so `bins` of them span `bins + 1` steps, and each
    // one starts at the centre of the one before.
    const double delta = (kaldiMel(high) - lowMel) / static_cast<double>(options.bins + 1);
    const double binWidth = options.sampleRate / static_cast<double>(fftLength_);
    binStart_.assign(options.bins, 0);
    binWeights_.assign(options.bins, {});
    for (std::size_t bin = 0; bin < options.bins; ++bin) {
        const double left = lowMel + static_cast<double>(bin) * delta;
        const double center = left + delta;
        const double right = center + delta;
        // The FFT bin at exactly half the sample rate is left out, which matches the `fftLength_ /
        // 2` values `compute` keeps in `power`.
        for (std::size_t fftBin = 0; fftBin < fftLength_ / 2; ++fftBin) {
            const double mel = kaldiMel(binWidth * static_cast<double>(fftBin));
            if (mel <= left || mel >= right) continue;
            const double weight = mel <= center ? (mel - left) / (center - left) : (right - mel) / (right - center);
            if (binWeights_[bin].empty()) binStart_[bin] = fftBin;
            // Mel rises with frequency, so the FFT bins inside a triangle are neighbours and each
            // resize adds one weight. A triangle too narrow to hold any FFT bin keeps no weights,
            // and its feature is then the logarithm of the epsilon floor.
            binWeights_[bin].resize(fftBin - binStart_[bin] + 1, 0.0f);
            binWeights_[bin].back() = static_cast<float>(weight);
        }
    }
    // The plan runs on any frame buffers (unaligned), on many threads at once.
    std::vector<float> input(fftLength_);
    std::vector<std::complex<float>> output(fftLength_ / 2 + 1);
    {
        const auto planning = EchoFFTPlanner::lock();
        // The two vectors serve the planning only and die with the constructor; `compute` passes
        // its own buffers to the plan, and these must stay two separate arrays as here.
        fft_ = fftwf_plan_dft_r2c_1d(static_cast<int>(fftLength_), input.data(),
                                     reinterpret_cast<fftwf_complex*>(output.data()), FFTW_ESTIMATE | FFTW_UNALIGNED);
    }
    if (fft_ == nullptr) throw AurenError::io("Cannot set up the filter bank's Fourier transform.");
}

KaldiFbank::~KaldiFbank() {
    // FFTW allows plans to be executed concurrently, but destroying one touches planner state and
    // needs the same lock as making one.
    const auto planning = EchoFFTPlanner::lock();
    fftwf_destroy_plan(static_cast<fftwf_plan>(fft_));
}

std::size_t KaldiFbank::frameCount(std::size_t samples) const noexcept {
    // The length test keeps the unsigned subtraction from wrapping. With frames of 400 and a shift
    // of 160, 16000 samples give 1 + 15600 / 160 = 98 frames, and the tail that fills no frame is
    // dropped.
    return samples < frameLength_ ? 0 : 1 + (samples - frameLength_) / frameShift_;
}

std::vector<float> KaldiFbank::compute(std::span<const float> samples) const {
    const auto frames = frameCount(samples.size());
    const auto bins = options_.bins;
    std::vector<float> features(frames * bins);
    std::vector<float> frame(fftLength_);
    std::vector<std::complex<float>> spectrum(fftLength_ / 2 + 1);
    std::vector<float> power(fftLength_ / 2);
    const auto preemphasis = static_cast<float>(options_.preemphasis);
    const auto scale = static_cast<float>(options_.inputScale);
    for (std::size_t index = 0; index < frames; ++index) {
        const auto* start = samples.data() + index * frameShift_;
        double sum = 0;
        for (std::size_t at = 0; at < frameLength_; ++at) {
            frame[at] = start[at] * scale;
            sum += frame[at];
        }
        const auto mean = static_cast<float>(sum / static_cast<double>(frameLength_));
        for (std::size_t at = 0; at < frameLength_; ++at) frame[at] -= mean;
        // Runs from the end to the start so that `frame[at - 1]` is still the unfiltered sample;
        // going forwards would feed filtered values back in.
        for (std::size_t at = frameLength_ - 1; at > 0; --at) frame[at] -= preemphasis * frame[at - 1];
        // The first sample has no predecessor in the frame and stands in for its own.
        frame[0] -= preemphasis * frame[0];
        for (std::size_t at = 0; at < frameLength_; ++at) frame[at] *= window_[at];
        std::fill(frame.begin() + static_cast<std::ptrdiff_t>(frameLength_), frame.end(), 0.0f);
        fftwf_execute_dft_r2c(static_cast<fftwf_plan>(fft_), frame.data(),
                              reinterpret_cast<fftwf_complex*>(spectrum.data()));
        for (std::size_t at = 0; at < power.size(); ++at) {
            power[at] = spectrum[at].real() * spectrum[at].real() + spectrum[at].imag() * spectrum[at].imag();
        }
        for (std::size_t bin = 0; bin < bins; ++bin) {
            float energy = 0;
            const auto& weights = binWeights_[bin];
            for (std::size_t at = 0; at < weights.size(); ++at) energy += weights[at] * power[binStart_[bin] + at];
            features[index * bins + bin] = std::log(std::max(energy, std::numeric_limits<float>::epsilon()));
        }
    }
    return features;
}

}  // namespace auren
