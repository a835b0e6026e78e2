#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

// How the rebuild reads the numbers of the journal's details and of its own
// report back: the whole text in decimal, an optional leading "+".
namespace auren::RebuildNumbers {

// `text` read whole as a `Number`; nothing when it is empty, holds anything
// else or is out of range. A double may be infinite or not a number.
template <class Number>
std::optional<Number> whole(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// `text` read whole as a finite number; nothing otherwise.
inline std::optional<double> finite(std::string_view text) {
    const std::optional<double> value = whole<double>(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace auren::RebuildNumbers
