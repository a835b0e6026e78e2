/*
 * Cleans vocabulary entries and maps a vocabulary to and from JSON. `cleaned` trims each entry,
 * then drops blank and overlong ones. Decoding requires both fields and does not call `cleaned`,
 * so the strings arrive as stored.
 */
#include "AurenCore/MeetingVocabulary.hpp"

#include <string_view>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "AurenCore/Graphemes.hpp"

namespace auren {

namespace {

// White space and line breaks: general category Z, U+0009...U+000D and U+0085.
bool isWhitespaceOrNewline(UChar32 c) {
    // Tab, line feed and the like are control characters, outside category Z, so they are listed
    // by hand.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    return (U_GET_GC_MASK(c) & U_GC_Z_MASK) != 0;
}

std::string_view trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        // Malformed UTF-8 gives a negative `c`; trimming stops there and keeps the bytes.
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !isWhitespaceOrNewline(c)) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

}  // namespace

std::vector<std::string> MeetingVocabulary::cleaned(const std::vector<std::string>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries) {
        // Kept entries are counted, so dropped ones use up no place.
        if (result.size() == maximumEntries) break;
        const auto text = trimmed(entry);
        // Length is measured after trimming, in graphemes and not bytes.
        if (text.empty() || Graphemes::count(text) > maximumLength) continue;
        result.emplace_back(text);
    }
    return result;
}

void to_json(json& j, const MeetingVocabulary& value) {
    j = json::object();
    j["schemaVersion"] = value.schemaVersion;
    j["strings"] = value.strings;
}

void fromJSON(const JSONReader& reader, MeetingVocabulary& value) {
    value.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    value.strings = reader.required<std::vector<std::string>>("strings");
}

}  // namespace auren
