#pragma once

#include <cstdint>
#include <optional>
#include <variant>

namespace auren {

// How the stamped start of a track's frame relates to where the track's
// previous frame ended: timestamp drift, a gap in the audio, or an overlap
// whose leading frames repeat audio already taken. Pure; keeps no state.
namespace FrameContinuity {

// Differences smaller than this, either way, are drift (seconds).
inline constexpr double tolerance = 0.05;

struct Contiguous {
    double driftSeconds;  // stamped start minus expected start
    bool operator==(const Contiguous&) const = default;
};
struct Gap {
    double seconds;  // length of the missing stretch
    bool operator==(const Gap&) const = default;
};
struct Overlap {
    std::int64_t dropFrames;  // leading frames that repeat audio already taken; may exceed the frame's own
    bool operator==(const Overlap&) const = default;
};
using Decision = std::variant<Contiguous, Gap, Overlap>;

// `expected` is where the previous frame of the track ended, absent for the
// track's first frame. A difference of exactly +tolerance is a gap, exactly
// -tolerance an overlap. Never fails.
Decision classify(double frameStart, std::int64_t frameCount, double sampleRate, std::optional<double> expected);

// The leading frames to drop for an overlap of `overlapSeconds` at
// `sampleRate`: rounded up, except that a whole number of frames up to
// floating-point noise is not rounded up to one more. A product that is not
// finite drops `frameCount`; a negative one drops nothing; one beyond the
// 64-bit range drops the largest 64-bit count.
std::int64_t dropCount(double overlapSeconds, double sampleRate, std::int64_t frameCount);

}  // namespace FrameContinuity

}  // namespace auren
