#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "AurenMeeting/Workspace/Review/Playback/ReviewAudioMix.hpp"
#include "AurenSpeakers/Echo/AcousticEchoMask.hpp"

namespace auren {

// The microphone's volume over a meeting's playback: where the call's echo
// would be heard it is silent, with a short fade at every change. Between
// ramps the volume stays at the last ramp's end value.
struct ReviewMicVolume {
    // One change of volume, in seconds on the playback timeline.
    struct Ramp {
        double start = 0;
        double end = 0;
        float from = 0;
        float to = 0;
        bool operator==(const Ramp&) const = default;
    };

    // The length of every fade.
    static constexpr double rampSeconds = 0.025;

    float initial = 0;  // at time zero: 1 or 0
    std::vector<Ramp> ramps;

    // The plan that keeps the microphone at full volume over `intervals`
    // (stretches less than two fades apart become one) and silent elsewhere,
    // fading in during the `ramp` before each stretch and out during the
    // `ramp` after it. Silent throughout for a duration that is not above 0.
    static ReviewMicVolume keeping(const std::vector<AcousticEchoMask::Interval>& intervals, double duration,
                                   double ramp);

    // The volume at `seconds`, linear within a ramp.
    float volume(double seconds) const;
    // The volumes of consecutive samples at `rate`, the first at `start`
    // seconds: volume() of each, in one walk over the ramps.
    void volumes(double start, double rate, std::span<float> out) const;

    // The mix that applies this plan to the composition track `track`.
    ReviewAudioMix audioMix(std::int32_t track) const;

    bool operator==(const ReviewMicVolume&) const = default;
};

}  // namespace auren
