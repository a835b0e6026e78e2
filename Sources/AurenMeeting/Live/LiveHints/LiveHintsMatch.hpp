#pragma once

#include <cstdint>
#include <vector>

#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"

namespace auren::LiveHints {

// One place in a transcript where the words of a live hint were found again.
// The final transcript has other segment ids, word numbers and times than the
// live one, so a hint's words are found by their text near its time.
struct Match {
    // The stretch of the match inside one segment.
    struct Part {
        std::int64_t segment = 0;  // index into the transcript's segments
        // Effective-word indices from the first to one past the last matched
        // word; words without a token between matched words lie inside.
        HalfOpenRange words;
        std::int64_t tokenCount = 0;  // matched tokens in this segment, at least 1

        bool operator==(const Part&) const = default;
    };

    std::vector<Part> parts;  // one per segment, in transcript order; never empty
    double start = 0;         // of the first matched word
    double end = 0;           // of the last matched word

    bool operator==(const Match&) const = default;
};

}  // namespace auren::LiveHints
