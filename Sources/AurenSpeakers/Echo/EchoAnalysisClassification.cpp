// The class and echo level of every microphone frame, from its four powers.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

#include "AurenSpeakers/Echo/EchoAnalysis.hpp"

namespace auren::EchoAnalysis {

namespace {

// Turns the four power columns of a recording into a mask with one class and one echo level per
// frame. classify drives it: noiseFloor, built on runningMinimum, gives the microphone and the
// system track a slowly moving floor, and each frame's decibel ratios are taken against the
// microphone floor and the microphone itself. From those come the active and calibration flags,
// then a threshold per chunk, then candidate frames that majority smooths into the local class.
// The order matters: a threshold needs the calibration flags of its whole chunk, and the vote
// needs the neighbours' candidates.
constexpr double classifyLogOffset = 1e-12;
constexpr std::int64_t classifySmoothingReach = 15;
constexpr double classifySmoothingWidth = 31;
constexpr std::int64_t classifyFloorReach = 468;
constexpr double classifyLowestFloor = 1e-11;
constexpr double classifyActivityMarginDB = 10;
constexpr double classifySystemActivityFactor = 10;
constexpr double classifyCalibrationEchoDB = -3;
constexpr std::int64_t classifyChunkFrames = 1875;
constexpr std::size_t classifyLeastCalibrationFrames = 51;
constexpr double classifyCalibrationPercentile = 90;
constexpr double classifyLowestThresholdDB = -8;
constexpr double classifyHighestThresholdDB = -3;
constexpr std::int64_t classifyMajorityFrames = 5;

// The offset keeps zero power finite: it gives 10 · log10(1e-12) = −120 dB instead of minus
// infinity.
double classifyDecibels(double power) { return 10 * std::log10(power + classifyLogOffset); }

// The local threshold of every frame: −8 dB, or from the calibration frames
// of its 30-second chunk when there are more than 50 of them.
std::vector<double> classifyThresholds(const std::vector<double>& residualToMic, const std::vector<bool>& calibration) {
    const std::size_t n = residualToMic.size();
    std::vector<double> thresholds(n, classifyLowestThresholdDB);
    std::vector<double> values;
    for (std::size_t chunk = 0; chunk < n; chunk += classifyChunkFrames) {
        const std::size_t end = std::min(n, chunk + classifyChunkFrames);
        values.clear();
        for (std::size_t i = chunk; i < end; ++i) {
            if (calibration[i]) values.push_back(residualToMic[i]);
        }
        if (values.size() < classifyLeastCalibrationFrames) continue;
        std::sort(values.begin(), values.end());
        // Position of the 90th percentile in the sorted values: 51 values give x = 50 · 90 / 100 =
        // 45, so values[45] itself, while 52 give 45.9, which is interpolated between two
        // neighbours.
        const double x = static_cast<double>(values.size() - 1) * classifyCalibrationPercentile / 100;
        const auto i = static_cast<std::size_t>(std::floor(x));
        const double value =
            values[i] + (x - static_cast<double>(i)) * (values[std::min(i + 1, values.size() - 1)] - values[i]);
        // One decibel above the percentile, held between −8 and −3 dB: a percentile of −6.5 gives
        // −5.5, −12 gives −8 and −1 gives −3.
        const double threshold = std::clamp(value + 1, classifyLowestThresholdDB, classifyHighestThresholdDB);
        std::fill(thresholds.begin() + static_cast<std::ptrdiff_t>(chunk),
                  thresholds.begin() + static_cast<std::ptrdiff_t>(end), threshold);
    }
    return thresholds;
}

}  // namespace

// Minimum over i − halfWidth to i + halfWidth, cut off at the ends; 3, 1, 2, 5 with halfWidth 1
// gives 1, 1, 1, 2. The queue holds indices whose values rise from front to back, so the front is
// the minimum. An index enters and leaves at most once, which keeps the time linear however wide
// the window is. halfWidth must not be negative, or the queue could run empty.
std::vector<double> runningMinimum(std::span<const double> values, std::int64_t halfWidth) {
    const auto n = static_cast<std::int64_t>(values.size());
    std::vector<double> result(values.size());
    std::deque<std::int64_t> queue;
    std::int64_t seen = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        for (; seen <= std::min(i + halfWidth, n - 1); ++seen) {
            // A value at least as large as the new one can't be a minimum again, because the new
            // one stays in the window longer.
            while (!queue.empty() &&
                   values[static_cast<std::size_t>(queue.back())] >= values[static_cast<std::size_t>(seen)]) {
                queue.pop_back();
            }
            queue.push_back(seen);
        }
        while (queue.front() < i - halfWidth) queue.pop_front();
        result[static_cast<std::size_t>(i)] = values[static_cast<std::size_t>(queue.front())];
    }
    return result;
}

std::vector<double> noiseFloor(std::span<const float> values) {
    const auto n = static_cast<std::int64_t>(values.size());
    std::vector<double> prefix(values.size() + 1, 0.0);
    for (std::size_t i = 0; i < values.size(); ++i) prefix[i + 1] = prefix[i] + static_cast<double>(values[i]);
    std::vector<double> smoothed(values.size());
    for (std::int64_t i = 0; i < n; ++i) {
        const auto upper = static_cast<std::size_t>(std::min(i + classifySmoothingReach + 1, n));
        const auto lower = static_cast<std::size_t>(std::max<std::int64_t>(i - classifySmoothingReach, 0));
        // The divisor stays 31 at the ends too, so frames beyond the recording count as zero
        // power: frame 0 sums 16 frames and still divides by 31.
        smoothed[static_cast<std::size_t>(i)] = (prefix[upper] - prefix[lower]) / classifySmoothingWidth;
    }
    std::vector<double> floor = runningMinimum(smoothed, classifyFloorReach);
    // A digitally silent stretch would give a floor of zero, against which the faintest sound
    // would stand out.
    for (double& value : floor) {
        if (value <= classifyLowestFloor) value = classifyLowestFloor;
    }
    return floor;
}

// A flag is set when more than half of the frames around it are: with size 5, at least three of
// five. A lone candidate is dropped and a gap of one frame inside a run is filled.
std::vector<bool> majority(const std::vector<bool>& flags, std::int64_t size) {
    const auto n = static_cast<std::int64_t>(flags.size());
    const std::int64_t half = size / 2;
    std::vector<bool> result(flags.size(), false);
    // Reflects positions about the ends, so −1 reads frame 0 and n reads frame n − 1. The loop
    // repeats for inputs shorter than the window: with n = 1, −2 becomes 1 and then 0.
    const auto mirrored = [n](std::int64_t p) {
        while (p < 0 || p >= n) p = p < 0 ? -p - 1 : 2 * n - p - 1;
        return p;
    };
    for (std::int64_t i = 0; i < n; ++i) {
        std::int64_t count = 0;
        for (std::int64_t p = i - half; p <= i + half; ++p) count += flags[static_cast<std::size_t>(mirrored(p))] ? 1 : 0;
        result[static_cast<std::size_t>(i)] = count > half;
    }
    return result;
}

// Stores half-decibel steps: −3 dB becomes −6. The clamp comes before the cast, since converting a
// double outside the target's range is undefined. NaN shares −128 with minus infinity.
std::int8_t echoLevel(double decibels) {
    if (std::isnan(decibels)) return std::numeric_limits<std::int8_t>::min();
    if (std::isinf(decibels)) {
        return decibels > 0 ? std::numeric_limits<std::int8_t>::max() : std::numeric_limits<std::int8_t>::min();
    }
    return static_cast<std::int8_t>(std::clamp(std::round(2 * decibels), -128.0, 127.0));
}

AcousticEchoMask classify(const FramePowers& powers) {
    // The four columns have one length; a shorter one would bound them all.
    const std::size_t n = std::min({powers.microphonePower.size(), powers.echoPower.size(),
                                    powers.residualPower.size(), powers.systemPower.size()});
    const auto micFloor = noiseFloor(std::span(powers.microphonePower).first(n));
    const auto systemFloor = noiseFloor(std::span(powers.systemPower).first(n));

    std::vector<double> residualToMic(n);
    std::vector<double> residualAboveFloor(n);
    std::vector<double> echoToMic(n);
    std::vector<bool> active(n);
    std::vector<bool> calibration(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double mic = powers.microphonePower[i];
        const double echo = powers.echoPower[i];
        const double micDB = classifyDecibels(mic);
        const double floorDB = classifyDecibels(micFloor[i]);
        const double residualDB = classifyDecibels(powers.residualPower[i]);
        residualToMic[i] = residualDB - micDB;
        residualAboveFloor[i] = residualDB - floorDB;
        // Without echo or microphone power the ratio is minus infinity, which keeps the frame out
        // of calibration and gives it level −128.
        echoToMic[i] = echo > 0 && mic > 0 ? classifyDecibels(echo) - micDB : -std::numeric_limits<double>::infinity();
        active[i] = micDB - floorDB > classifyActivityMarginDB;
        // Calibration frames are those where the call plays well above its floor and the echo
        // estimate holds over about half of the microphone's power. Their residual is therefore
        // mostly echo left behind, which is what the threshold has to clear.
        calibration[i] = static_cast<double>(powers.systemPower[i]) > classifySystemActivityFactor * systemFloor[i] &&
                         active[i] && echoToMic[i] > classifyCalibrationEchoDB;
    }
    const auto thresholds = classifyThresholds(residualToMic, calibration);

    std::vector<bool> candidates(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The residual must be large both against the microphone and against the noise floor; the
        // second test keeps leftover noise from counting as local sound.
        candidates[i] =
            active[i] && residualToMic[i] > thresholds[i] && residualAboveFloor[i] > classifyActivityMarginDB;
    }
    const auto local = majority(candidates, classifyMajorityFrames);

    std::vector<std::uint8_t> classes(n);
    std::vector<std::int8_t> levels(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Silence goes first, so an inactive frame stays silent even when its neighbours vote it
        // local.
        classes[i] = static_cast<std::uint8_t>(!active[i] ? AcousticEchoMask::FrameClass::silence
                                               : local[i] ? AcousticEchoMask::FrameClass::local
                                                          : AcousticEchoMask::FrameClass::echo);
        levels[i] = echoLevel(echoToMic[i]);
    }
    return AcousticEchoMask::make(std::move(classes), std::move(levels)).value_or(AcousticEchoMask{});
}

}  // namespace auren::EchoAnalysis
