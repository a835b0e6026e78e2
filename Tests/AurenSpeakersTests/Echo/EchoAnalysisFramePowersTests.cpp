/*
 * Runs EchoAnalysis on synthetic 16 kHz audio and compares its frame powers, block layout, read
 * ranges, progress and small numeric helpers with values worked out by hand. The signal tests
 * mostly build a call track and a microphone track holding delayed, scaled copies of it, pass both
 * through framePowers at a known delay and compare the total microphone, echo and residual power.
 * The read and progress tests use silence, since only the calls made to sources and callbacks
 * matter there. Frames are 1024 samples long and start 256 samples (16 ms) apart, and the expected
 * frame counts follow from that.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <utility>
#include <vector>

#include "AurenCore/Base/CancellationError.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "AurenSpeakers/Echo/InMemoryEchoAudio.hpp"

namespace auren {
namespace EchoAnalysisFramePowersTests {

constexpr std::int64_t rate = EchoAnalysis::sampleRate;

// White noise at ±amplitude, switched on and off in bursts of 0.4 … 1.2 s so
// that the call's audio comes and goes, from a fixed seed.
std::vector<float> bursts(std::int64_t count, float amplitude, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-amplitude, amplitude);
    std::uniform_int_distribution<std::int64_t> length(rate * 2 / 5, rate * 6 / 5);
    std::vector<float> samples(static_cast<std::size_t>(count), 0.0f);
    bool on = true;
    for (std::int64_t i = 0; i < count;) {
        // The last burst is cut at count, so the inner loop never writes past the end. Both loops
        // share i, so the next burst starts where this one stopped.
        const std::int64_t end = std::min(count, i + length(random));
        for (; i < end; ++i) samples[static_cast<std::size_t>(i)] = on ? sample(random) : 0.0f;
        on = !on;
    }
    return samples;
}

// `gain` × `source` delayed by `delay` samples, added into `into`.
void addDelayed(std::vector<float>& into, const std::vector<float>& source, std::int64_t delay, float gain) {
    for (std::size_t i = 0; i < into.size(); ++i) {
        // With a delay of 1600, into[1600] receives source[0] and the first 1600 samples keep what
        // they held. Indices before the start or past the end of source add nothing, so the two
        // vectors may differ in length.
        const auto from = static_cast<std::int64_t>(i) - delay;
        if (from >= 0 && from < static_cast<std::int64_t>(source.size())) {
            into[i] += gain * source[static_cast<std::size_t>(from)];
        }
    }
}

// Holds one delay for the whole track, with no progress callback and a stop token that can never
// be triggered. An empty system vector stands for a call without audio.
EchoAnalysis::FramePowers powersOf(const std::vector<float>& microphone, const std::vector<float>& system,
                                   double delayMilliseconds, std::size_t threads = 2) {
    return EchoAnalysis::framePowers(InMemoryEchoAudio(microphone), InMemoryEchoAudio(system),
                                     [=](double) { return delayMilliseconds; }, {}, {}, threads);
}

double sum(const std::vector<float>& values) {
    double total = 0;
    for (const float v : values) total += v;
    return total;
}

TEST(EchoAnalysisFramePowers, ATrackHasAFrameForEveryFullHopAfterTheFirstFrame) {
    struct Case {
        std::int64_t samples;
        std::size_t frames;
    };
    // The count is 0 below 1024 samples and (samples - 1024) / 256 + 1 from there on, rounded
    // down: 1279 leaves 255 samples over, one short of a second hop, and 1280 gives two frames.
    // Each of the four power tracks must have this length, even when the system track is empty.
    for (const auto& c : {Case{0, 0}, Case{1023, 0}, Case{1024, 1}, Case{1279, 1}, Case{1280, 2}}) {
        const std::vector<float> microphone(static_cast<std::size_t>(c.samples), 0.1f);
        const auto powers = powersOf(microphone, {}, 100);
        EXPECT_EQ(powers.microphonePower.size(), c.frames) << c.samples;
        EXPECT_EQ(powers.echoPower.size(), c.frames) << c.samples;
        EXPECT_EQ(powers.residualPower.size(), c.frames) << c.samples;
        EXPECT_EQ(powers.systemPower.size(), c.frames) << c.samples;
    }
}

TEST(EchoAnalysisFramePowers, PowersAreMeansOfTheUnnormalisedHannWindowedSpectrum) {
    // A cosine of amplitude 0.5 at bin 64 (1000 Hz): the Hann window's
    // spectrum puts 256 × 0.5 at the bin and −128 × 0.5 beside it, so the
    // mean over 247 bins is (128² + 2 × 64²) / 247.
    std::vector<float> tone(1024);
    for (std::size_t n = 0; n < tone.size(); ++n) {
        tone[n] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * 64 * static_cast<double>(n) / 1024));
    }
    const auto powers = powersOf(tone, {}, 0);
    ASSERT_EQ(powers.microphonePower.size(), 1u);
    EXPECT_NEAR(powers.microphonePower[0], (128.0 * 128 + 2 * 64.0 * 64) / 247, 1e-3);
    // Bins below 10 (under 156.25 Hz) are not analysed.
    std::vector<float> hum(1024);
    // The Hann window spreads a tone on an exact bin only to its two neighbours, so bin 4 reaches
    // bins 3 to 5, all below the first analysed one.
    for (std::size_t n = 0; n < hum.size(); ++n) {
        hum[n] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * 4 * static_cast<double>(n) / 1024));
    }
    EXPECT_LT(powersOf(hum, {}, 0).microphonePower[0], 1e-6);
}

TEST(EchoAnalysisFramePowers, BlocksHoldTheFramesCentredInEachFiveSeconds) {
    struct Case {
        std::int64_t frames;
        std::vector<std::int64_t> starts;
    };
    // Frame i is centred at sample 256i + 512, and a block takes the centres within its 80000
    // samples. Frame 310 is centred at 79872 and ends the first block, so the second starts at
    // 311. Frame 623 is centred at exactly 160000 and already belongs to the third block. The last
    // entry is the frame count, which makes each block the range between two neighbouring entries;
    // no frames still give one empty block.
    const Case cases[] = {
        {0, {0, 0}},
        {1, {0, 1}},
        {311, {0, 311}},
        {312, {0, 311, 312}},
        {1000, {0, 311, 623, 936, 1000}},
        {1562, {0, 311, 623, 936, 1248, 1561, 1562}},
    };
    for (const auto& c : cases) EXPECT_EQ(EchoAnalysis::blockStarts(c.frames), c.starts) << c.frames;
}

TEST(EchoAnalysisFramePowers, TheEchoOfTheCallIsEstimatedAtTheDelayAndUpToSixFramesLater) {
    // One block of 309 frames.
    const std::int64_t count = 5 * rate;
    const auto system = bursts(count, 0.3f, 1);
    struct Case {
        const char* name;
        std::int64_t laterPath;  // samples after the fitted delay (before when negative); 0 for none
        bool removed;
    };
    // In hops of 256 samples the paths lie 1 sooner, 3 later, 6 later and 18.75 later than the
    // fitted delay. The first three fall within the span the fit covers, the last far outside it.
    const Case cases[] = {
        {"the echo at the delay", 0, true},
        {"a second path 16 ms sooner", -256, true},
        {"a second path 48 ms later", 768, true},
        {"a second path 96 ms later", 1536, true},
        {"a second path 300 ms later", 4800, false},
    };
    for (const auto& c : cases) {
        std::vector<float> microphone(static_cast<std::size_t>(count), 0.0f);
        addDelayed(microphone, system, 1600, 1.0f);
        if (c.laterPath != 0) addDelayed(microphone, system, 1600 + c.laterPath, 0.5f);
        const auto powers = powersOf(microphone, system, 100);
        const double residual = sum(powers.residualPower);
        const double mic = sum(powers.microphonePower);
        // The limits are shares of the microphone's power, so they don't depend on the noise the
        // seed happens to give. Checking the echo as well shows that the removed power was
        // attributed to the call and not just lost.
        if (c.removed) {
            EXPECT_LT(residual, 1e-3 * mic) << c.name;
            EXPECT_NEAR(sum(powers.echoPower), mic, 0.01 * mic) << c.name;
        } else {
            // The later path carries a fifth of the microphone's power.
            EXPECT_GT(residual, 0.1 * mic) << c.name;
        }
    }
}

TEST(EchoAnalysisFramePowers, SteadySystemNoiseIsNoCallAudioToFit) {
    // Every frame of the call's audio within a factor of 3 of the quieter
    // ones: no active frame, so no echo and the microphone is all residual.
    const std::int64_t count = 6 * rate;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> sample(-0.2f, 0.2f);
    std::vector<float> system(static_cast<std::size_t>(count));
    for (auto& s : system) s = sample(random);
    std::vector<float> microphone(static_cast<std::size_t>(count), 0.0f);
    addDelayed(microphone, system, 1600, 1.0f);
    const auto powers = powersOf(microphone, system, 100);
    // Without frames the sum would be 0 and the two empty tracks equal, so the checks below would
    // pass without testing anything.
    ASSERT_FALSE(powers.echoPower.empty());
    EXPECT_EQ(sum(powers.echoPower), 0.0);
    // Exact equality holds because nothing may be subtracted when no echo was fitted, not even a
    // rounding error.
    EXPECT_EQ(powers.residualPower, powers.microphonePower);
    EXPECT_GT(sum(powers.systemPower), 0.0);
}

TEST(EchoAnalysisFramePowers, TheResultDoesNotDependOnTheThreads) {
    // Three blocks fitted at once.
    const std::int64_t count = 11 * rate;
    const auto system = bursts(count, 0.3f, 5);
    auto microphone = bursts(count, 0.05f, 6);
    // 1700 samples are the 106.25 ms passed below. The microphone's own bursts come from another
    // seed, so a residual remains beside the echo.
    addDelayed(microphone, system, 1700, 0.4f);
    const auto one = powersOf(microphone, system, 106.25, 1);
    const auto eight = powersOf(microphone, system, 106.25, 8);
    // Compared exactly, not within a tolerance: which thread fits a block, and in what order
    // blocks finish, may not change a single bit.
    EXPECT_EQ(one, eight);
    EXPECT_GT(sum(one.echoPower), 0.0);
}

// A source that records its reads.
class RecordingSource final : public EchoAudioSource {
public:
    explicit RecordingSource(std::int64_t count) : count_(count) {}
    std::int64_t sampleCount() const override { return count_; }
    // Delivers silence for any range, including the negative positions asked for when the delay
    // reaches back before the call's start.
    void read(std::int64_t from, std::int64_t count, float* destination) const override {
        reads.emplace_back(from, count);
        std::fill(destination, destination + count, 0.0f);
    }
    // Mutable because read is const in the interface. There is no lock, so the list relies on the
    // reads of one source not overlapping.
    mutable std::vector<std::pair<std::int64_t, std::int64_t>> reads;

private:
    std::int64_t count_;
};

TEST(EchoAnalysisFramePowers, AGroupReadsTheCallFromItsLargestDelayToItsSmallest) {
    // 10 s, 622 frames in two blocks, at 100 ms (1600 samples) in the first
    // and 120 ms (1920) in the second.
    const RecordingSource microphone(10 * rate);
    const RecordingSource system(10 * rate);
    std::vector<double> asked;
    const auto powers = EchoAnalysis::framePowers(
        microphone, system,
        [&](double t) {
            asked.push_back(t);
            return t < 5 ? 100.0 : 120.0;
        },
        {}, {}, 2);
    EXPECT_EQ(powers.microphonePower.size(), 622u);
    // The delay is asked once per block, in order, at the middle of its five seconds.
    EXPECT_EQ(asked, (std::vector<double>{2.5, 7.5}));
    // One read covers both blocks, ending with the last frame: 621 × 256 + 1024 = 160000, the
    // whole track.
    EXPECT_EQ(microphone.reads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 621 * 256 + 1024}}));
    // From 256 × 0 − 1920 − 1536 up to 256 × 622 − 1600 + 1024.
    EXPECT_EQ(system.reads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{-3456, 158656 + 3456}}));
}

TEST(EchoAnalysisFramePowers, ADelayThatIsNotANumberCountsAsNone) {
    const RecordingSource microphone(2 * rate);
    const RecordingSource system(2 * rate);
    const auto powers = EchoAnalysis::framePowers(
        microphone, system, [](double) { return std::numeric_limits<double>::quiet_NaN(); }, {}, {}, 2);
    EXPECT_EQ(powers.microphonePower.size(), 122u);
    // The range is that of a delay of 0: 1536 samples (six hops) before the first frame and one
    // hop beyond the last, which starts at 121 × 256.
    EXPECT_EQ(system.reads, (std::vector<std::pair<std::int64_t, std::int64_t>>{{-1536, 122 * 256 + 1024 + 1536}}));
}

TEST(EchoAnalysisFramePowers, ProgressFollowsTheGroupsOfTwentyFourBlocks) {
    // 250 s: 50 blocks.
    const InMemoryEchoAudio microphone(std::vector<float>(static_cast<std::size_t>(250 * rate), 0.0f));
    const InMemoryEchoAudio system(std::vector<float>{});
    std::vector<double> reported;
    EchoAnalysis::framePowers(microphone, system, [](double) { return 100.0; },
                              [&](double fraction) { reported.push_back(fraction); }, {}, 2);
    // The groups hold 24, 24 and 2 blocks. The values follow 0.1 + 0.85 × done / 50: 24 blocks
    // give 0.508, 48 give 0.916 and all 50 give 0.95, so this stage ends short of 1.
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_NEAR(reported[0], 0.508, 1e-12);
    EXPECT_NEAR(reported[1], 0.916, 1e-12);
    EXPECT_NEAR(reported[2], 0.95, 1e-12);
}

TEST(EchoAnalysisFramePowers, CancellationAndReadErrorsEndTheCall) {
    const InMemoryEchoAudio microphone(std::vector<float>(static_cast<std::size_t>(6 * rate), 0.1f));
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(EchoAnalysis::framePowers(microphone, microphone, [](double) { return 100.0; }, {}, stop.get_token(), 2),
                 CancellationError);

    class FailingSource final : public EchoAudioSource {
    public:
        std::int64_t sampleCount() const override { return 6 * rate; }
        void read(std::int64_t, std::int64_t, float*) const override { throw std::runtime_error("disk gone"); }
    };
    EXPECT_THROW(EchoAnalysis::framePowers(microphone, FailingSource(), [](double) { return 100.0; }, {}, {}, 2),
                 std::runtime_error);
}

TEST(EchoAnalysisFramePowers, PercentilesInterpolateBetweenSortedValues) {
    struct Case {
        std::vector<float> sorted;
        double p;
        double expected;
    };
    // The position is p / 100 × (n - 1): 20 % of four values lies at 0.6, between 1 and 2, hence
    // 1.6. An empty list gives 0.
    const Case cases[] = {
        {{1, 2, 3, 4}, 20, 1.6}, {{1, 2, 3, 4}, 0, 1}, {{1, 2, 3, 4}, 100, 4},
        {{7}, 20, 7},            {{}, 20, 0},          {{0, 10}, 50, 5},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(EchoAnalysis::percentile(c.sorted, c.p), c.expected, 1e-12) << c.p;
    }
}

TEST(EchoAnalysisFramePowers, HermitianSystemsAreSolvedOrRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> re, im;
        std::vector<double> rightRe, rightIm;
        bool solved;
        std::vector<double> xRe, xIm;
    };
    // Matrices are 2 × 2, row by row, with real and imaginary parts apart. In refused cases the
    // expected x is the right side itself, which must come back untouched. The infinite one has a
    // valid matrix, but 1e300 / 1e-300 overflows a double.
    const Case cases[] = {
        {"identity", {1, 0, 0, 1}, {0, 0, 0, 0}, {3, -2}, {1, 5}, true, {3, -2}, {1, 5}},
        // [[2, i], [−i, 2]] x = [1, 0]: x = [2/3, i/3]. The entry below the
        // diagonal is never read (a wrong one is planted there).
        {"complex", {2, 0, 99, 2}, {0, 1, 99, 0}, {1, 0}, {0, 0}, true, {2.0 / 3, 0}, {0, 1.0 / 3}},
        {"zero on the diagonal", {1, 0, 0, 0}, {0, 0, 0, 0}, {1, 1}, {0, 0}, false, {1, 1}, {0, 0}},
        {"not positive definite", {1, 2, 2, 1}, {0, 0, 0, 0}, {1, 1}, {0, 0}, false, {1, 1}, {0, 0}},
        {"not a number", {1, 0, 0, nan}, {0, 0, 0, 0}, {1, 1}, {0, 0}, false, {1, 1}, {0, 0}},
        {"an infinite answer", {1e-300, 0, 0, 1}, {0, 0, 0, 0}, {1e300, 1}, {0, 0}, false, {1e300, 1}, {0, 0}},
    };
    for (const auto& c : cases) {
        // The solver writes its answer over the right side, so each case works on copies.
        auto rightRe = c.rightRe;
        auto rightIm = c.rightIm;
        EXPECT_EQ(EchoAnalysis::solveHermitian(c.re.data(), c.im.data(), rightRe.data(), rightIm.data(), 2), c.solved)
            << c.name;
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(rightRe[i], c.xRe[i], 1e-12) << c.name;
            EXPECT_NEAR(rightIm[i], c.xIm[i], 1e-12) << c.name;
        }
    }
}

}  // namespace EchoAnalysisFramePowersTests
}  // namespace auren
