#pragma once

#include <cstdint>

namespace auren {

// A stretch of speech: samples `start` ..< `end`.
struct SpeechSpan {
    std::int64_t start = 0;
    std::int64_t end = 0;

    bool operator==(const SpeechSpan&) const = default;
};

}  // namespace auren
