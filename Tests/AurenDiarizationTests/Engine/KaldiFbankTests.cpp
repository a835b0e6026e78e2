/*
 * Checks the filter bank against a slow reference in double precision, against frame counts worked
 * out by hand, and against stored feature values. The reference repeats the whole chain from
 * framing to log mel energies without a fast transform, so an error in the optimised path shows up
 * as a difference. Other tests cover silence, a pure tone and settings that must be refused.
 * Features are laid out frame after frame, with 80 bins per frame under the default options, and
 * the index arithmetic in the tests relies on that.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "AurenDiarization/Engine/KaldiFbank.hpp"
#include "Support/ThrownMessage.hpp"

namespace auren {
namespace KaldiFbankTests {

// Kaldi's filter bank written out plainly in double precision, with a direct
// Fourier sum: 400-sample frames every 160, mean removed, pre-emphasis 0.97,
// the window, 512 points, triangular mel bins from 20 Hz to 8 kHz.
std::vector<double> referenceFbank(const std::vector<float>& samples, KaldiFbank::Window window, int bins) {
    // The mel scale in its natural-log form, on which 1000 Hz comes out at about 1000.
    const auto mel = [](double hertz) { return 1127.0 * std::log(1.0 + hertz / 700.0); };
    std::vector<double> features;
    // A frame is taken only if all its 400 samples exist; a shorter tail is dropped and not
    // padded.
    for (std::size_t start = 0; start + 400 <= samples.size(); start += 160) {
        std::vector<double> frame(512, 0.0);
        double mean = 0;
        // Samples in the range of -1 to 1 are scaled to that of 16-bit integers. This shifts each
        // log energy by a constant, so the reference must do it too.
        for (int j = 0; j < 400; ++j) mean += samples[start + j] * 32768.0 / 400;
        for (int j = 0; j < 400; ++j) frame[j] = samples[start + j] * 32768.0 - mean;
        // Runs from the end to the start, so that frame[j - 1] still holds its value from before
        // pre-emphasis. Going forwards would feed filtered samples back in.
        for (int j = 399; j > 0; --j) frame[j] -= 0.97 * frame[j - 1];
        // The first sample has no predecessor and stands in for it, which leaves 0.03 of its
        // value.
        frame[0] -= 0.97 * frame[0];
        for (int j = 0; j < 400; ++j) {
            const double c = std::cos(2 * std::numbers::pi * j / 399);
            // Dividing by 399 makes the window symmetric over its 400 points. At both ends c is 1,
            // which gives 0.08 for hamming and 0 for povey.
            frame[j] *= window == KaldiFbank::Window::hamming ? 0.54 - 0.46 * c : std::pow(0.5 - 0.5 * c, 0.85);
        }
        // Point 256, exactly 8 kHz, is left out. It would fall on the right edge of the last
        // triangle and get weight zero.
        std::vector<double> power(256);
        for (int k = 0; k < 256; ++k) {
            std::complex<double> sum = 0;
            for (int j = 0; j < 512; ++j) sum += frame[j] * std::polar(1.0, -2 * std::numbers::pi * j * k / 512);
            power[k] = std::norm(sum);
        }
        // The triangles overlap by half, so 80 bins need 82 equally spaced edges and therefore 81
        // steps.
        const double low = mel(20), delta = (mel(8000) - low) / (bins + 1);
        for (int m = 0; m < bins; ++m) {
            const double left = low + m * delta, center = left + delta, right = center + delta;
            double energy = 0;
            for (int k = 0; k < 256; ++k) {
                const double at = mel(k * 16000.0 / 512);
                // A point exactly on the centre counts on the rising side alone, with weight 1, so
                // it is not added twice.
                if (at > left && at <= center) energy += power[k] * (at - left) / delta;
                if (at > center && at < right) energy += power[k] * (right - at) / delta;
            }
            // The floor keeps a bin without energy from giving minus infinity.
            features.push_back(std::log(std::max(energy, static_cast<double>(FLT_EPSILON))));
        }
    }
    return features;
}

// The constant 0.05 gives the removal of the mean something to do, and the noise puts some energy
// into bins the two tones don't reach. The seed is fixed, so repeated runs see the same signal.
std::vector<float> speechLikeSignal(std::size_t count) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(count);
    for (std::size_t index = 0; index < count; ++index) {
        const double t = static_cast<double>(index) / 16000;
        samples[index] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                            0.1 * std::sin(2 * std::numbers::pi * 1870 * t) + 0.05) +
                         noise(random);
    }
    return samples;
}

TEST(KaldiFbank, matchesThePlainDoublePrecisionFilterBank) {
    const auto samples = speechLikeSignal(3200);
    for (const auto window : {KaldiFbank::Window::hamming, KaldiFbank::Window::povey}) {
        SCOPED_TRACE(window == KaldiFbank::Window::hamming ? "hamming" : "povey");
        KaldiFbank::Options options;
        options.window = window;
        const KaldiFbank fbank(options);
        const auto features = fbank.compute(samples);
        const auto expected = referenceFbank(samples, window, 80);
        ASSERT_EQ(features.size(), expected.size());
        // 3200 samples give 1 + (3200 - 400) / 160 = 18 whole frames, with the division rounded
        // down.
        ASSERT_EQ(features.size(), 18u * 80u);
        double worst = 0;
        for (std::size_t index = 0; index < features.size(); ++index) {
            worst = std::max(worst, std::fabs(features[index] - expected[index]));
        }
        // The features are natural logs, so this allows a difference in energy of about 0.2 %.
        EXPECT_LT(worst, 2e-3);
    }
}

TEST(KaldiFbank, takesOnlyWholeFrames) {
    const KaldiFbank fbank(KaldiFbank::Options{});
    // A frame of 400 samples is padded to the next power of two.
    EXPECT_EQ(fbank.fftLength(), 512u);
    // Pairs of samples and frames on both sides of each step. The second frame needs 400 + 160 =
    // 560 samples, so 559 still give one; 16000 give 1 + 15600 / 160, rounded down to 98.
    const std::pair<std::size_t, std::size_t> table[] = {{0, 0}, {399, 0}, {400, 1}, {559, 1}, {560, 2}, {16000, 98}};
    for (const auto& [samples, frames] : table) {
        EXPECT_EQ(fbank.frameCount(samples), frames) << samples;
        EXPECT_EQ(fbank.compute(std::vector<float>(samples, 0.1f)).size(), frames * 80) << samples;
    }
}

TEST(KaldiFbank, floorsSilenceAtFloatEpsilonAndPutsAToneInItsBin) {
    const KaldiFbank fbank(KaldiFbank::Options{});
    // Exact equality holds because zero input has zero energy in every bin, so each value is the
    // log of the floor itself.
    for (const float value : fbank.compute(std::vector<float>(800, 0.0f))) EXPECT_EQ(value, std::log(FLT_EPSILON));

    std::vector<float> tone(800);
    for (std::size_t index = 0; index < tone.size(); ++index) {
        tone[index] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 1000 * static_cast<double>(index) / 16000));
    }
    const auto features = fbank.compute(tone);
    // The bin whose centre lies nearest 1 kHz on the mel scale.
    const auto mel = [](double hertz) { return 1127.0 * std::log(1.0 + hertz / 700.0); };
    const double delta = (mel(8000) - mel(20)) / 81;
    // Bin m has its centre at low + (m + 1) · delta, hence the minus one. For 1 kHz the quotient
    // is about 27.93, so the result rounds to bin 27.
    const auto expected = static_cast<std::size_t>(std::lround((mel(1000) - mel(20)) / delta - 1));
    // Looks at the first frame alone, whose bins are the first 80 values.
    const auto loudest = std::max_element(features.begin(), features.begin() + 80) - features.begin();
    EXPECT_EQ(static_cast<std::size_t>(loudest), expected);
}

TEST(KaldiFbank, refusesSettingsOutOfRange) {
    // Starts from the default options and applies one change, so a refusal can be put down to that
    // setting.
    const auto with = [](auto change) {
        KaldiFbank::Options options;
        change(options);
        return testsupport::thrownMessage([&] { KaldiFbank fbank(options); });
    };
    const std::string refused = "The filter-bank settings are out of range.";
    EXPECT_EQ(with([](KaldiFbank::Options& o) { o.bins = 0; }), refused);
    EXPECT_EQ(with([](KaldiFbank::Options& o) { o.frameMilliseconds = 0; }), refused);
    // Comparisons with NaN are false, so a check that merely looks for values too low or too high
    // would let it through.
    EXPECT_EQ(with([](KaldiFbank::Options& o) { o.sampleRate = NAN; }), refused);
    // Above 8 kHz, half the sample rate, there is no spectrum for a filter to cover.
    EXPECT_EQ(with([](KaldiFbank::Options& o) { o.highFrequency = 9000; }), refused);
    // A low edge equal to the high edge leaves no band to divide into bins.
    EXPECT_EQ(with([](KaldiFbank::Options& o) { o.lowFrequency = 8000; }), refused);
    // The unchanged defaults must be accepted, which shows that the refusals above come from the
    // changes.
    EXPECT_EQ(with([](KaldiFbank::Options&) {}), "no error");
}

// The features the filter bank has always given (to 1e-4), on 3 s of a
// slowly swelling tone with a little noise from a fixed generator: the
// embeddings, and the thresholds calibrated on them, were made with them.
TEST(KaldiFbank, givesTheFeaturesItAlwaysHas) {
    std::vector<float> samples(16000 * 3);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // platform, which the standard library's distributions don't promise.
        state = state * 1664525U + 1013904223U;
        const auto at = static_cast<float>(i);
        // The top 24 bits of the state fit a float exactly and give noise from -0.01 up to 0.01.
        // For the first sample the state is 1025555898 and both sines are zero, leaving about
        // -0.0052.
        samples[i] = 0.3f * std::sin(0.05f * at) * std::sin(0.0003f * at) +
                     (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 0.02f;
    }
    const KaldiFbank fbank(KaldiFbank::Options{});
    const std::vector<float> features = fbank.compute(samples);
    ASSERT_EQ(features.size(), 298u * 80u);
    struct Row {
        std::size_t frame;
        std::vector<float> everyTenthBin;
    };
    // Each row lists bins 0, 10 and so on up to 70 of one frame: the first frame, and frame 150,
    // which starts at sample 24000.
    for (const Row& row : {Row{0, {10.45226f, 11.09293f, 12.05443f, 13.70012f, 16.54956f, 17.61392f, 17.98070f, 18.66400f}},
                           Row{150, {14.63601f, 10.32177f, 13.39341f, 14.42955f, 15.10321f, 17.42066f, 17.97826f,
                                     18.63236f}}}) {
        for (std::size_t index = 0; index < row.everyTenthBin.size(); ++index)
            EXPECT_NEAR(features[row.frame * 80 + index * 10], row.everyTenthBin[index], 1e-4)
                << "frame " << row.frame << ", bin " << index * 10;
    }
}

}  // namespace KaldiFbankTests
}  // namespace auren
