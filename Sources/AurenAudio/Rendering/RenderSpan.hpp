#pragma once

namespace auren {

// A stretch of a rendered track in which rendered time and session time
// advance together (seconds).
struct RenderSpan {
    double renderStart = 0;   // where the span begins in the rendered file
    double sessionStart = 0;  // the session time renderStart stands for
    double duration = 0;

    bool operator==(const RenderSpan&) const = default;
};

}  // namespace auren
