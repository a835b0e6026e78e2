/*
 * Builds one table from UTF-16 index to byte offset and answers both directions from it: UTF-16 to
 * bytes by direct indexing, bytes to UTF-16 by binary search. Ranges convert through their two
 * ends.
 */
#include "AurenCore/Text/TextOffsets.hpp"

#include <algorithm>

#include <unicode/utf8.h>

namespace auren {

TextOffsets::TextOffsets(std::string_view utf8) {
    // Enough for the whole table: no sequence yields more UTF-16 units than it has bytes, and one
    // entry is the end.
    starts_.reserve(utf8.size() + 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    int32_t i = 0;
    while (i < length) {
        const auto start = static_cast<std::size_t>(i);
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        starts_.push_back(start);
        if (c > 0xFFFF) starts_.push_back(kInsidePair);  // a supplementary character: two UTF-16 units
    }
    // For "a😀b" the table is 0, 1, kInsidePair, 5, 6.
    starts_.push_back(utf8.size());
}

std::optional<UTF8Offset> TextOffsets::utf8(UTF16Offset offset) const {
    if (offset.value >= starts_.size()) return std::nullopt;
    const std::size_t byte = starts_[offset.value];
    if (byte == kInsidePair) return std::nullopt;
    return UTF8Offset{byte};
}

std::optional<UTF16Offset> TextOffsets::utf16(UTF8Offset offset) const {
    // starts_ is increasing apart from the pair markers, which sit right after
    // a real entry; search the real entries.
    std::size_t low = 0, high = starts_.size();
    while (low < high) {
        std::size_t mid = low + (high - low) / 2;
        std::size_t probe = mid;
        // A marker compares as the entry before it, which keeps the order intact; it is never at
        // index 0, so the step back stays in range. Looking up byte 5 in "a😀b" probes 1 in place
        // of the marker at index 2, moves low to 3 and ends there.
        if (starts_[probe] == kInsidePair) --probe;
        if (starts_[probe] < offset.value) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low >= starts_.size()) return std::nullopt;
    if (starts_[low] == kInsidePair) return std::nullopt;
    if (starts_[low] != offset.value) return std::nullopt;
    return UTF16Offset{low};
}

std::optional<UTF8Range> TextOffsets::utf8(UTF16Range range) const {
    const auto start = utf8(range.location);
    const auto end = utf8(range.end());
    // An end inside a character voids the whole range. Lengths are recomputed from the converted
    // ends, as they differ by unit: 😀 is 2 units but 4 bytes.
    if (!start || !end) return std::nullopt;
    return UTF8Range{*start, end->value - start->value};
}

std::optional<UTF16Range> TextOffsets::utf16(UTF8Range range) const {
    const auto start = utf16(range.location);
    const auto end = utf16(range.end());
    if (!start || !end) return std::nullopt;
    return UTF16Range{*start, end->value - start->value};
}

}  // namespace auren
