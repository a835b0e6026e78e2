/*
 * Rewrites text for display, turning control characters and undecodable bytes into visible
 * escapes. Both public functions run the same loop in escaped and differ in whether it cuts the
 * text and whether it keeps line feeds.
 */
#include "AurenCore/Text/ShownInput.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "AurenCore/Text/UTF8.hpp"

namespace auren {

namespace {

std::string hexByte(unsigned char value) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02X", value);
    return text;
}

// The escape of a control character, or none for any other character.
std::optional<std::string> controlEscape(std::string_view character) {
    // Needs a character of at least one byte; the second byte is read below only once size 1 has
    // been ruled out.
    const auto lead = static_cast<unsigned char>(character[0]);
    if (character.size() == 1) {
        if (lead == '\n') return "\\n";
        if (lead == '\t') return "\\t";
        if (lead == '\r') return "\\r";
        if (lead < 0x20 || lead == 0x7F) return hexByte(lead);
        return std::nullopt;
    }
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    const auto second = static_cast<unsigned char>(character[1]);
    if (character.size() == 2 && lead == 0xC2 && second <= 0x9F) {
        char text[12];
        std::snprintf(text, sizeof text, "\\u{%X}", static_cast<unsigned>(second));
        return text;
    }
    return std::nullopt;
}

std::string escaped(std::string_view text, std::optional<std::size_t> limit, bool keepLineFeeds) {
    std::string out;
    out.reserve(text.size());
    std::size_t characters = 0;
    while (!text.empty()) {
        // Tested only while text remains, so exactly 80 characters pass without an ellipsis and
        // the 81st brings it. An escape counts as one character however long it prints.
        if (limit && characters == *limit) return out + "\u2026";
        const std::size_t length = UTF8::sequenceLength(text, 0);
        // Dropping a single byte keeps the loop moving and lets decoding resume at the very next
        // one.
        if (length == 0) {
            out += hexByte(static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
        } else {
            const std::string_view character = text.substr(0, length);
            const auto escape = keepLineFeeds && character == "\n" ? std::nullopt : controlEscape(character);
            out += escape ? *escape : std::string(character);
            text.remove_prefix(length);
        }
        ++characters;
    }
    return out;
}

}  // namespace

std::string shownInput(std::string_view text) { return escaped(text, shownInputLimit, false); }

std::string withoutControlCharacters(std::string_view text) { return escaped(text, std::nullopt, true); }

}  // namespace auren
