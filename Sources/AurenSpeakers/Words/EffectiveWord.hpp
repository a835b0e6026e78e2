#pragma once

#include <cstdint>
#include <string>

namespace auren {

// One numbered word of a transcript segment with its times and its place in
// the segment's text (UTF-16 code units). `estimated` words had no times of
// their own: theirs were spread over the segment.
struct EffectiveWord {
    std::string text;
    double start = 0;
    double end = 0;
    std::int64_t utf16Offset = 0;
    std::int64_t utf16Length = 0;
    bool estimated = false;

    bool operator==(const EffectiveWord&) const = default;
};

}  // namespace auren
