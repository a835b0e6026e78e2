#pragma once

#include <cstdint>

namespace auren {

// How one span decoded both with and without the vocabulary prompt fared.
struct ChunkDecision {
    double start = 0;    // seconds from the start of the request
    double seconds = 0;  // the span's length
    std::int64_t promptedWords = 0;
    std::int64_t plainWords = 0;
    bool keptPlain = false;

    bool operator==(const ChunkDecision&) const = default;
};

}  // namespace auren
