#pragma once

namespace auren {

// A stretch of audio time in seconds on the timeline of the audio handed to
// the recognizer. A time the recognizer could not give is not a number.
struct TimeRange {
    double start = 0;
    double end = 0;

    bool operator==(const TimeRange&) const = default;
};

}  // namespace auren
