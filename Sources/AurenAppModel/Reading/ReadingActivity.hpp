#pragma once

#include <cstdint>

namespace auren {

// What a reading being made does now.
struct ReadingActivity {
    enum class Kind { loading, rendering, joining };

    Kind kind = Kind::loading;
    // `rendering`: the part being rendered and the number of parts;
    // `joining`: the number of parts joined (in `of`).
    std::int64_t part = 0;
    std::int64_t of = 0;

    static ReadingActivity loading() { return {}; }
    static ReadingActivity rendering(std::int64_t part, std::int64_t of) { return {Kind::rendering, part, of}; }
    static ReadingActivity joining(std::int64_t parts) { return {Kind::joining, 0, parts}; }

    bool operator==(const ReadingActivity&) const = default;
};

}  // namespace auren
