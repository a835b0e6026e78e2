/*
 * Measures what TimeStretch::apply does to synthetic tones and to speech spoken by flite. The two
 * measuring helpers reduce a signal to one number, its strongest FFT bin or the sample where sound
 * begins, so that input and output can be compared within a tolerance although their samples
 * differ. The length tests compare exact counts. The last two tests cover the edges: factors and
 * empty input that give the samples back unchanged, and sample rates that make the call throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "AurenSynthesis/NaturalSpeech/TimeStretch.hpp"
#include "AurenSynthesis/NaturalVoices/NativeParagraphFallback.hpp"
#include "AurenSynthesis/SystemVoices/EspeakSpeechEngine.hpp"
#include "AurenSynthesis/SystemVoices/FliteSpeechEngine.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/ThrownMessage.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace TimeStretchTests {

using testsupport::thrownMessage;

// Sample counts below are at this rate: 24000 samples are one second, 6000 a quarter second, 120
// are 5 ms.
constexpr double stretchRate = 24000;

std::vector<float> stretchTone(std::size_t count, double frequency) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = 0.5F * static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(i) / stretchRate));
    return samples;
}

// The bin of the strongest frequency of 4096 samples from the middle of the
// signal, from a radix-2 FFT under a Hann window.
std::size_t stretchPeakBin(const std::vector<float>& samples) {
    // The size must be a power of two for the reordering and the doubling passes below. At 24 kHz
    // a bin is 24000 / 4096, about 5.86 Hz wide, so 440 Hz lands at 75.1, in bin 75.
    constexpr std::size_t size = 4096;
    // Needs at least 4096 samples, or the unsigned subtraction wraps. The shortest signal measured
    // here is 48000 samples at factor 2.0, about 24000, which starts the slice near 9952.
    const std::size_t from = samples.size() / 2 - size / 2;
    std::vector<std::complex<double>> values(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The weight falls to zero at both ends of the slice. Without it, a tone that does not fit
        // a whole number of cycles would spread over many bins.
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / (size - 1));
        values[i] = samples[from + i] * window;
    }
    // Puts the values in bit-reversed order, which the in-place passes below need. Here j counts
    // along with i but with its bits mirrored: i = 1, 2, 3 gives j = 2048, 1024, 3072.
    for (std::size_t i = 1, j = 0; i < size; ++i) {
        std::size_t bit = size >> 1;
        // Adds one to j from the top bit downwards: set bits are cleared as the carry passes, then
        // the first clear bit is set.
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair is met twice, once from either side; swapping only when i is the smaller keeps
        // the second meeting from undoing the first.
        if (i < j) std::swap(values[i], values[j]);
    }
    // Each pass joins neighbouring transforms of length / 2 into one of `length`, so after the
    // pass of 4096 the array holds the whole spectrum.
    for (std::size_t length = 2; length <= size; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * M_PI / static_cast<double>(length));
        for (std::size_t start = 0; start < size; start += length) {
            std::complex<double> twiddle = 1;
            for (std::size_t k = 0; k < length / 2; ++k) {
                // Both inputs are copied out before either slot is written, since the results go
                // back into the same two places.
                const std::complex<double> even = values[start + k];
                const std::complex<double> odd = values[start + k + length / 2] * twiddle;
                values[start + k] = even + odd;
                values[start + k + length / 2] = even - odd;
                twiddle *= step;
            }
        }
    }
    // Bin 0 is the constant offset, not a tone, and the upper half mirrors the lower one for real
    // input, so neither is searched.
    std::size_t best = 1;
    for (std::size_t bin = 1; bin < size / 2; ++bin) {
        if (std::abs(values[bin]) > std::abs(values[best])) best = bin;
    }
    return best;
}

// The first sample of the first 5 ms window whose RMS level rises above a
// tenth of the signal's loudest window.
std::size_t stretchOnset(const std::vector<float>& samples) {
    constexpr std::size_t window = 120;
    std::vector<double> levels;
    // Windows overlap, moving on 30 samples at a time, so the onset is found to 1.25 ms. A signal
    // shorter than one window yields no level and the function returns its size.
    for (std::size_t at = 0; at + window <= samples.size(); at += window / 4) {
        double sum = 0;
        for (std::size_t i = at; i < at + window; ++i) sum += double(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / window));
    }
    double loudest = 0;
    for (const double level : levels) loudest = std::max(loudest, level);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        // The comparison is strict, so a silent signal, whose loudest level is 0, has no onset and
        // also gives its size.
        if (levels[i] > loudest / 10) return i * (window / 4);
    }
    return samples.size();
}

TEST(TimeStretch, GivesTheCountOverTheFactor) {
    const std::vector<float> second = stretchTone(24000, 440);
    struct Row {
        double factor;
        std::size_t count;
    };
    // Counts are rounded to the nearest sample, not cut: 24000 / 1.4 is 17142.86 and gives 17143.
    for (const Row& row : {Row{2.0, 12000}, Row{0.8, 30000}, Row{1.4, 17143}, Row{0.5, 48000}}) {
        EXPECT_EQ(TimeStretch::apply(second, stretchRate, row.factor).size(), row.count) << row.factor;
    }
    // A single sample still gives round(1 / factor), halves away from zero.
    EXPECT_EQ(TimeStretch::apply(std::vector<float>{0.25F}, stretchRate, 2.0).size(), 1u);
}

// Guards against changing speed by mere resampling, which at factor 2.0 would move the tone from
// 440 to 880 Hz, from bin 75 to about bin 150. One bin of tolerance is about 6 Hz.
TEST(TimeStretch, KeepsThePitch) {
    const std::vector<float> tone = stretchTone(48000, 440);
    const std::size_t bin = stretchPeakBin(tone);
    for (const double factor : {0.8, 1.4, 2.0}) {
        const std::vector<float> stretched = TimeStretch::apply(tone, stretchRate, factor);
        EXPECT_NEAR(static_cast<double>(stretchPeakBin(stretched)), static_cast<double>(bin), 1.0) << factor;
    }
}

TEST(TimeStretch, SpeechStartsWhereItWouldWithoutADelay) {
    testsupport::TemporaryFolder folder;
    NativeParagraphFallback::Services services = NativeParagraphFallback::Services::system(testsupport::testEnv());
    // Fixes the engines and the locale, so that the voice does not depend on the settings of the
    // machine running the test.
    services.renderer.engines = {FliteSpeechEngine::shared(), EspeakSpeechEngine::shared()};
    services.renderer.environment = {{"LANG", "en_US.UTF-8"}};
    const NativeParagraphFallback fallback(folder.path(), services);
    // flite's speech resampled to 24 kHz, as it comes and after another
    // quarter second of silence.
    const std::vector<float> spoken =
        fallback.samples("The river was quiet that morning.", "flite:slt", "en-US", stretchRate).samples;
    // The added silence must be scaled too: 6000 samples become about 4286 at 1.4 and 7500 at 0.8.
    std::vector<float> later(6000, 0.0F);
    later.insert(later.end(), spoken.begin(), spoken.end());
    struct Row {
        const char* name;
        // Points at `spoken` or `later`, which outlive the loop, so the rows copy no audio.
        const std::vector<float>* speech;
        double factor;
    };
    for (const Row& row : {Row{"as spoken", &spoken, 1.4}, Row{"as spoken", &spoken, 2.0},
                           Row{"later", &later, 1.4}, Row{"later", &later, 0.8}}) {
        // Where the speech begins moves with the tempo and nothing else: the
        // unit's start-up delay is not left at the front.
        const double before = static_cast<double>(stretchOnset(*row.speech));
        const double after = static_cast<double>(stretchOnset(TimeStretch::apply(*row.speech, stretchRate, row.factor)));
        // The tolerance is 240 samples, or 10 ms, wide enough for the 30-sample steps in which the
        // onset is measured.
        EXPECT_NEAR(after, before / row.factor, 0.010 * stretchRate) << row.name << " at " << row.factor;
    }
}

// Factors within 0.0005 of one count as one, and zero, negative, infinite and NaN factors are
// ignored rather than refused.
TEST(TimeStretch, LeavesTheSamplesWhenThereIsNothingToChange) {
    const std::vector<float> samples = stretchTone(5000, 300);
    for (const double factor : {1.0, 1.0005, 0.9995, 0.0, -1.0, std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()}) {
        // Equality of the whole vector is meant: 5000 / 1.0005 would round to 4998 samples, so
        // even the slightest stretch would show.
        EXPECT_EQ(TimeStretch::apply(samples, stretchRate, factor), samples) << factor;
    }
    EXPECT_TRUE(TimeStretch::apply(std::vector<float>{}, stretchRate, 2.0).empty());
    // Empty input is answered before the rate is looked at; the same NaN rate throws when there
    // are samples.
    EXPECT_TRUE(TimeStretch::apply(std::vector<float>{}, std::numeric_limits<double>::quiet_NaN(), 2.0).empty());
}

TEST(TimeStretch, RefusesASampleRateItCannotTake) {
    const std::vector<float> samples = stretchTone(5000, 300);
    // Being positive is not enough for a rate: 0.4 is refused along with zero and the negative
    // one. The factor is 1.4 so that the call has a change to make.
    for (const double rate : {std::numeric_limits<double>::quiet_NaN(), 0.0, -24000.0, 0.4,
                              std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(thrownMessage([&] { TimeStretch::apply(samples, rate, 1.4); }),
                  "Could not prepare the speech for its speed change.")
            << rate;
    }
}

}  // namespace TimeStretchTests
}  // namespace auren
