/*
 * Reduces a stretch of samples to a fixed-length vector describing the average spectral shape of
 * its loud frames and how much that shape varies. The constructor builds the window, the mel
 * filters, the cosine table and the FFT plan, and nothing changes them afterwards. `voiceprint`
 * calls `cepstrum` on overlapping frames, then picks the loud ones, which takes a second pass
 * because the threshold depends on the loudest. Working buffers are local to each call, which lets
 * threads share one extractor.
 */
#include "Support/Voiceprint/VoiceprintExtractor.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <new>
#include <numbers>

#include "AurenSpeakers/Echo/EchoFFTPlanner.hpp"

namespace auren {

namespace {

constexpr double voiceprintSampleRate = 16000.0;
constexpr double voiceprintLowHz = 20.0;
// Stays below 8000 Hz, half the sample rate, where the FFT bins end.
constexpr double voiceprintHighHz = 7600.0;
constexpr double voiceprintPreEmphasis = 0.97;
// A frame counts when its mean square is above this (about -70 dBFS) ...
constexpr double voiceprintSilentEnergy = 1e-7;
// ... and no more than 30 dB below the loudest frame of the stretch.
constexpr double voiceprintEnergyRange = 1e-3;

// The inverse of `voiceprintHz`: 700 Hz is about 781 mel. Edges spaced evenly in mel lie closer
// together in Hz at low frequencies.
double voiceprintMel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
double voiceprintHz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

}  // namespace

VoiceprintExtractor::VoiceprintExtractor() {
    window_.resize(frameSamples);
    // A Hamming window, 0.08 at both ends and about 1 in the middle, which softens the frame's cut
    // edges.
    for (std::size_t i = 0; i < frameSamples; ++i)
        window_[i] = 0.54 - 0.46 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / (frameSamples - 1));

    const std::size_t bins = fftSize / 2 + 1;
    const double lowMel = voiceprintMel(voiceprintLowHz);
    const double highMel = voiceprintMel(voiceprintHighHz);
    // Each band spans three consecutive edges, so 40 bands need 42 and neighbouring triangles
    // overlap.
    std::vector<double> edges(melBands + 2);
    for (std::size_t i = 0; i < edges.size(); ++i)
        edges[i] = voiceprintHz(lowMel + (highMel - lowMel) * static_cast<double>(i) / (melBands + 1));
    filters_.resize(melBands);
    for (std::size_t band = 0; band < melBands; ++band) {
        for (std::size_t bin = 0; bin < bins; ++bin) {
            // Bins are 31.25 Hz apart. Band 0 rises from 20 to about 64 Hz, so bin 1 gets a weight
            // of about 0.25 there.
            const double hz = static_cast<double>(bin) * voiceprintSampleRate / fftSize;
            double weight = 0;
            if (hz > edges[band] && hz <= edges[band + 1])
                weight = (hz - edges[band]) / (edges[band + 1] - edges[band]);
            else if (hz > edges[band + 1] && hz < edges[band + 2])
                weight = (edges[band + 2] - hz) / (edges[band + 2] - edges[band + 1]);
            if (weight > 0) filters_[band].emplace_back(bin, weight);
        }
    }

    // Rows 1 ... coefficients of the orthonormal DCT-II.
    dct_.resize(coefficients * melBands);
    for (std::size_t k = 0; k < coefficients; ++k)
        for (std::size_t n = 0; n < melBands; ++n)
            dct_[k * melBands + n] = std::sqrt(2.0 / melBands) *
                                     std::cos(std::numbers::pi * static_cast<double>(k + 1) *
                                              (static_cast<double>(n) + 0.5) / melBands);

    // The plan runs on any frame buffers (unaligned), on many threads at once.
    std::vector<double> input(fftSize);
    std::vector<std::complex<double>> output(fftSize / 2 + 1);
    {
        // FFTW's planner is not thread-safe, although running a finished plan is, so planning
        // takes the shared lock.
        const auto planning = EchoFFTPlanner::lock();
        // These buffers only serve the planning and end with the constructor; each later run
        // passes its own.
        plan_ = fftw_plan_dft_r2c_1d(static_cast<int>(fftSize), input.data(),
                                     reinterpret_cast<fftw_complex*>(output.data()), FFTW_ESTIMATE | FFTW_UNALIGNED);
    }
    if (plan_ == nullptr) throw std::bad_alloc();
}

VoiceprintExtractor::~VoiceprintExtractor() {
    // Destroying a plan touches the planner's state as well and needs the same lock.
    const auto planning = EchoFFTPlanner::lock();
    fftw_destroy_plan(static_cast<fftw_plan>(plan_));
}

std::vector<double> VoiceprintExtractor::cepstrum(std::span<const float> frame, double& energy) const {
    // The 400 samples of a frame are padded with zeros to the 512 of the transform.
    std::vector<double> frameValues(fftSize, 0.0);
    std::vector<std::complex<double>> values(fftSize / 2 + 1);
    energy = 0;
    for (std::size_t i = 0; i < frameSamples && i < frame.size(); ++i) {
        // The first sample stands in for its missing predecessor, leaving 0.03 of its value
        // instead of a jump at full height.
        const double previous = i > 0 ? frame[i - 1] : frame[i];
        const double emphasised = frame[i] - voiceprintPreEmphasis * previous;
        // Taken before the window, so the energy does not depend on where in the frame the sound
        // lies.
        energy += emphasised * emphasised;
        frameValues[i] = emphasised * window_[i];
    }
    energy /= frameSamples;
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), frameValues.data(),
                         reinterpret_cast<fftw_complex*>(values.data()));
    std::vector<double> logMel(melBands);
    for (std::size_t band = 0; band < melBands; ++band) {
        double sum = 0;
        for (const auto& [bin, weight] : filters_[band]) sum += weight * std::norm(values[bin]);
        // The lower limit keeps the logarithm of an empty band finite, at about -23.
        logMel[band] = std::log(std::max(sum, 1e-10));
    }
    std::vector<double> result(coefficients);
    for (std::size_t k = 0; k < coefficients; ++k) {
        double sum = 0;
        for (std::size_t n = 0; n < melBands; ++n) sum += dct_[k * melBands + n] * logMel[n];
        result[k] = sum;
    }
    return result;
}

std::vector<float> VoiceprintExtractor::voiceprint(std::span<const float> samples) const {
    // Also keeps the unsigned subtraction below from wrapping around.
    if (samples.size() < frameSamples) return {};
    // 24,000 samples give 148 frames; the last 80 samples do not fill another hop and are left
    // out.
    const std::size_t frames = 1 + (samples.size() - frameSamples) / hopSamples;
    std::vector<std::vector<double>> cepstra(frames);
    std::vector<double> energies(frames);
    for (std::size_t f = 0; f < frames; ++f)
        cepstra[f] = cepstrum(samples.subspan(f * hopSamples, frameSamples), energies[f]);
    const double loudest = *std::max_element(energies.begin(), energies.end());
    // The stricter limit applies: a loudest frame of 0.01 sets 1e-5, while one of 1e-5 would set
    // 1e-8 and so gets 1e-7.
    const double floor = std::max(voiceprintSilentEnergy, loudest * voiceprintEnergyRange);

    std::vector<double> sum(coefficients, 0.0);
    std::vector<double> squares(coefficients, 0.0);
    std::size_t counted = 0;
    for (std::size_t f = 0; f < frames; ++f) {
        if (energies[f] < floor) continue;
        ++counted;
        for (std::size_t k = 0; k < coefficients; ++k) {
            sum[k] += cepstra[f][k];
            squares[k] += cepstra[f][k] * cepstra[f][k];
        }
    }
    if (counted == 0) return {};
    std::vector<float> result(dimension);
    for (std::size_t k = 0; k < coefficients; ++k) {
        const double mean = sum[k] / static_cast<double>(counted);
        // Rounding can take the variance of a nearly constant coefficient just below 0, and its
        // root would be NaN.
        const double variance = std::max(0.0, squares[k] / static_cast<double>(counted) - mean * mean);
        result[k] = static_cast<float>(mean);
        // The means fill the first half of the vector, the deviations the second.
        result[coefficients + k] = static_cast<float>(std::sqrt(variance));
    }
    return result;
}

}  // namespace auren
