#pragma once

#include <cstdint>
#include <variant>

namespace auren {

// What a reading reports while it is being made.
struct ReadingRenderProgress {
    // The part about to be rendered, counted from 1, of `of` parts.
    struct Rendering {
        std::int64_t part = 0;
        std::int64_t of = 0;
        bool operator==(const Rendering&) const = default;
    };
    // The parts being joined.
    struct Joining {
        std::int64_t parts = 0;
        bool operator==(const Joining&) const = default;
    };

    std::variant<Rendering, Joining> step;

    static ReadingRenderProgress rendering(std::int64_t part, std::int64_t of) { return {Rendering{part, of}}; }
    static ReadingRenderProgress joining(std::int64_t parts) { return {Joining{parts}}; }

    bool operator==(const ReadingRenderProgress&) const = default;
};

}  // namespace auren
