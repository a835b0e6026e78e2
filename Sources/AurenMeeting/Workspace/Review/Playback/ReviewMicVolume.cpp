/*
 * Builds the microphone's volume plan and evaluates it. keeping() reduces the intervals to
 * separate stretches and writes their fades as ramps in time order. volume() and volumes() both
 * rely on that order, and audioMix() carries the same ramps over into ticks.
 */
#include "AurenMeeting/Workspace/Review/Playback/ReviewMicVolume.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

ReviewMicVolume ReviewMicVolume::keeping(const std::vector<AcousticEchoMask::Interval>& intervals, double duration,
                                         double ramp) {
    ReviewMicVolume plan;
    if (!std::isfinite(duration) || !(duration > 0)) return plan;
    std::vector<AcousticEchoMask::Interval> sorted = intervals;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const AcousticEchoMask::Interval& a, const AcousticEchoMask::Interval& b) {
                         return a.start < b.start;
                     });
    std::vector<AcousticEchoMask::Interval> kept;
    for (const AcousticEchoMask::Interval& interval : sorted) {
        if (!std::isfinite(interval.start) || !std::isfinite(interval.end)) continue;
        const double s = std::max(interval.start, 0.0);
        const double e = std::min(interval.end, duration);
        if (s >= e) continue;
        // Closer than two fades, the fade out of one stretch would run into the fade in of the
        // next. With a ramp of 0.025, 1..2 and 2.04..3 are 0.04 apart and become 1..3. Overlapping
        // stretches give a negative gap and join here too.
        if (!kept.empty() && s - kept.back().end < 2 * ramp) {
            kept.back().end = std::max(kept.back().end, e);
        } else {
            kept.push_back({s, e});
        }
    }
    for (const AcousticEchoMask::Interval& stretch : kept) {
        // A stretch from time zero has no room for a fade in, so the plan starts at full volume
        // instead. One starting at 0.01 gets a shortened fade over 0..0.01.
        if (stretch.start <= 0) {
            plan.initial = 1;
        } else {
            plan.ramps.push_back({std::max(stretch.start - ramp, 0.0), stretch.start, 0, 1});
        }
        if (stretch.end < duration) plan.ramps.push_back({stretch.end, std::min(stretch.end + ramp, duration), 1, 0});
    }
    return plan;
}

float ReviewMicVolume::volume(double seconds) const {
    float level = initial;
    for (const Ramp& ramp : ramps) {
        if (seconds < ramp.start) break;
        // A ramp without length counts as a step to its end value, which also avoids dividing by
        // zero below.
        if (seconds >= ramp.end || ramp.end <= ramp.start) {
            level = ramp.to;
            continue;
        }
        const double along = (seconds - ramp.start) / (ramp.end - ramp.start);
        return static_cast<float>(ramp.from + (ramp.to - ramp.from) * along);
    }
    return level;
}

void ReviewMicVolume::volumes(double start, double rate, std::span<float> out) const {
    // The ramps are in time order: `next` is the first that has not started.
    std::size_t next = static_cast<std::size_t>(
        std::upper_bound(ramps.begin(), ramps.end(), start, [](double t, const Ramp& ramp) { return t < ramp.start; }) -
        ramps.begin());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Computed from the index, not by adding up steps, so rounding errors do not build up over
        // a long buffer.
        const double t = start + static_cast<double>(i) / rate;
        while (next < ramps.size() && ramps[next].start <= t) ++next;
        if (next == 0) {
            out[i] = initial;
            continue;
        }
        // The last ramp that has started decides. This agrees with volume() as long as ramps do
        // not overlap.
        const Ramp& ramp = ramps[next - 1];
        if (t >= ramp.end || ramp.end <= ramp.start) {
            out[i] = ramp.to;
        } else {
            out[i] = static_cast<float>(ramp.from + (ramp.to - ramp.from) * ((t - ramp.start) / (ramp.end - ramp.start)));
        }
    }
}

ReviewAudioMix ReviewMicVolume::audioMix(std::int32_t track) const {
    // Negative times become 0; the rest round to the nearest tick, so a 0.025 s fade lasts 176400
    // ticks.
    const auto ticks = [](double seconds) {
        return static_cast<std::int64_t>(
            std::llround(std::max(seconds, 0.0) * static_cast<double>(ReviewAudioMix::ticksPerSecond)));
    };
    ReviewAudioMix mix{.trackID = track, .initial = initial, .ramps = {}};
    mix.ramps.reserve(ramps.size());
    for (const Ramp& ramp : ramps) mix.ramps.push_back({ticks(ramp.start), ticks(ramp.end), ramp.from, ramp.to});
    return mix;
}

}  // namespace auren
