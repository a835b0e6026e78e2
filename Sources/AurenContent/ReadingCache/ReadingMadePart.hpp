#pragma once

#include <cstdint>
#include <string>

namespace auren {

// A part of a reading that is ready to play, handed out by a render as soon
// as its audio file is recorded (and, for a resumed reading, for each part an
// earlier run made), so that playback can begin before the book is joined.
struct ReadingMadePart {
    // The part's index, 0 for the first.
    std::int64_t index = 0;
    // The number of parts of the reading.
    std::int64_t total = 0;
    // The part's audio file.
    std::string audio;
    // Seconds of audio; 0 when none is recorded.
    double duration = 0;
    // Seconds of silence to play before it.
    double silenceBefore = 0;

    bool operator==(const ReadingMadePart&) const = default;
};

}  // namespace auren
