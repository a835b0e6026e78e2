#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace auren {

// A position in text counted in UTF-16 code units: what records store for
// word locations and what regular expressions report. Never a byte offset.
struct UTF16Offset {
    std::size_t value = 0;
    auto operator<=>(const UTF16Offset&) const = default;
};

// A position in UTF-8 text counted in bytes: what slices a std::string.
struct UTF8Offset {
    std::size_t value = 0;
    auto operator<=>(const UTF8Offset&) const = default;
};

// A stretch of text in UTF-16 code units (location and length).
struct UTF16Range {
    UTF16Offset location;
    std::size_t length = 0;
    UTF16Offset end() const { return UTF16Offset{location.value + length}; }
    bool operator==(const UTF16Range&) const = default;
};

// A stretch of UTF-8 text in bytes, ready for std::string::substr.
struct UTF8Range {
    UTF8Offset location;
    std::size_t length = 0;
    UTF8Offset end() const { return UTF8Offset{location.value + length}; }
    bool operator==(const UTF8Range&) const = default;
};

// Converts between the UTF-16 and UTF-8 positions of one text. Built once per
// text (linear in its length), then every look-up is constant time or a
// binary search. An ill-formed UTF-8 sequence counts as one U+FFFD, as ICU
// reads it.
class TextOffsets {
public:
    explicit TextOffsets(std::string_view utf8);

    // The length of the text in UTF-16 code units and in bytes.
    UTF16Offset utf16Length() const { return UTF16Offset{starts_.size() - 1}; }
    UTF8Offset utf8Length() const { return UTF8Offset{starts_.back()}; }

    // The byte offset of a UTF-16 offset; nothing when it lies past the end or
    // between the two halves of a surrogate pair.
    std::optional<UTF8Offset> utf8(UTF16Offset offset) const;

    // The UTF-16 offset of a byte offset; nothing when it lies past the end or
    // inside a character's bytes.
    std::optional<UTF16Offset> utf16(UTF8Offset offset) const;

    std::optional<UTF8Range> utf8(UTF16Range range) const;
    std::optional<UTF16Range> utf16(UTF8Range range) const;

private:
    // starts_[i] is the byte offset at which UTF-16 unit i begins; the second
    // half of a surrogate pair holds kInsidePair. The last entry is the byte
    // length.
    static constexpr std::size_t kInsidePair = static_cast<std::size_t>(-1);
    std::vector<std::size_t> starts_;
};

}  // namespace auren
