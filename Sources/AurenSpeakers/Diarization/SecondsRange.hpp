#pragma once

namespace auren {

// A stretch of time in seconds on the session's time line. Not checked when
// made: one whose start is not below its end counts as empty wherever ranges
// are merged.
struct SecondsRange {
    double start = 0;
    double end = 0;

    bool operator==(const SecondsRange&) const = default;
};

}  // namespace auren
