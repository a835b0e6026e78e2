#pragma once

namespace auren {

// A stretch of the live transcript's shown text: its start and length in
// UTF-16 units, as QString and QTextDocument count positions. An empty
// range is a caret.
struct LiveTextRange {
    int location = 0;
    int length = 0;

    int end() const noexcept { return location + length; }
    bool empty() const noexcept { return length <= 0; }

    bool operator==(const LiveTextRange&) const = default;
};

}  // namespace auren
