/*
 * Turns the raw bytes of a text into UTF-8. byteOrderMark picks the encoding, and decodedAfterMark
 * sends the bytes behind the mark either to the UTF-8 walk or to fromCodeUnits. Its strict flag
 * decides whether an ill-formed piece ends the decoding with nothing or becomes U+FFFD.
 * decodeStrictly sets that flag; decodeMarked clears it, and decode repairs marked text through it
 * but refuses ill-formed text without a mark.
 */
#include "AurenContent/Documents/DocumentText.hpp"

#include <array>
#include <cstdint>

#include "AurenCore/Text/ScalarEncoding.hpp"

namespace auren::DocumentText {

namespace {

// The views are built with explicit lengths because the UTF-32 marks hold zero bytes, at which a
// plain C string would end.
struct MarkEntry {
    std::string_view bytes;
    Encoding encoding;
};

// In this order: the UTF-32 little-endian mark begins with the UTF-16 one.
constexpr std::array<MarkEntry, 5> markTable{{
    {std::string_view("\xFF\xFE\x00\x00", 4), Encoding::utf32LittleEndian},
    {std::string_view("\x00\x00\xFE\xFF", 4), Encoding::utf32BigEndian},
    {std::string_view("\xFF\xFE", 2), Encoding::utf16LittleEndian},
    {std::string_view("\xFE\xFF", 2), Encoding::utf16BigEndian},
    {std::string_view("\xEF\xBB\xBF", 3), Encoding::utf8},
}};

constexpr std::uint32_t replacementScalar = 0xFFFD;

bool isSurrogateValue(std::uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

// The well-formed sequence starting at `at` (its length), or the length of
// the maximal ill-formed subpart there (`wellFormed` false): a lead byte
// and the continuation bytes that could still have completed it, by the
// Unicode Standard's table of well-formed byte sequences.
struct UTF8Step {
    // At least 1 on every path of utf8Step, so the loops that advance by it come to an end.
    std::size_t length;
    bool wellFormed;
};

// Needs `at` to be inside `bytes`, as the lead byte is read without a check.
UTF8Step utf8Step(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<std::uint8_t>(bytes[at]);
    if (lead < 0x80) return {1, true};
    std::size_t needed = 0;
    // These bounds hold for the first continuation byte only; later ones take the full 80 to BF.
    // Some leads narrow them below.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead == 0xE0) {
        needed = 2;
        // E0 followed by 80 to 9F would spell a value below U+0800, which has a shorter form.
        low = 0xA0;
    } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
        needed = 2;
    } else if (lead == 0xED) {
        needed = 2;
        // ED followed by A0 or more would spell a surrogate, from U+D800 on.
        high = 0x9F;
    } else if (lead == 0xF0) {
        needed = 3;
        // F0 followed by 80 to 8F would spell a value below U+10000, which has a shorter form.
        low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        needed = 3;
    } else if (lead == 0xF4) {
        needed = 3;
        // F4 followed by 90 would already be U+110000, past the last code point.
        high = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 to FF can start no sequence, so each is a step
        // of its own.
        return {1, false};
    }
    std::size_t length = 1;
    for (std::size_t index = 0; index < needed; ++index) {
        if (at + length >= bytes.size()) return {length, false};
        const auto next = static_cast<std::uint8_t>(bytes[at + length]);
        const std::uint8_t from = index == 0 ? low : 0x80;
        const std::uint8_t to = index == 0 ? high : 0xBF;
        // The offending byte is not counted, so the next step reads it as a lead. E2 82 41 gives
        // an ill-formed step of 2, then the letter A.
        if (next < from || next > to) return {length, false};
        ++length;
    }
    return {length, true};
}

bool wellFormedUTF8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const UTF8Step step = utf8Step(bytes, at);
        if (!step.wellFormed) return false;
        at += step.length;
    }
    return true;
}

std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    // U+FFFD takes three bytes and may replace a single one, so the result can outgrow the input;
    // the reserve is only a starting size.
    out.reserve(bytes.size() + 8);
    for (std::size_t at = 0; at < bytes.size();) {
        const UTF8Step step = utf8Step(bytes, at);
        if (step.wellFormed)
            out.append(bytes.substr(at, step.length));
        else
            UTF8::appendScalar(out, replacementScalar);
        at += step.length;
    }
    return out;
}

std::uint32_t codeUnit(std::string_view bytes, std::size_t at, std::size_t width, bool bigEndian) {
    std::uint32_t value = 0;
    for (std::size_t index = 0; index < width; ++index) {
        // Goes from the most significant byte down in either order: 3D D8 read as little-endian
        // gives D83D.
        const auto byte = static_cast<std::uint8_t>(bytes[at + (bigEndian ? index : width - 1 - index)]);
        value = (value << 8) | byte;
    }
    return value;
}

// UTF-16 or UTF-32 code units of `width` bytes: with repair, each unpaired
// surrogate, value out of range and the left-over bytes of a last partial
// unit become one U+FFFD; strictly, any of them gives nothing.
std::optional<std::string> fromCodeUnits(std::string_view bytes, std::size_t width, bool bigEndian, bool strict) {
    // The bytes in complete units: 7 bytes of width 2 give 6, with one left over.
    const std::size_t whole = bytes.size() - bytes.size() % width;
    if (strict && whole != bytes.size()) return std::nullopt;
    std::string out;
    out.reserve(bytes.size() + 3);
    for (std::size_t at = 0; at < whole; at += width) {
        std::uint32_t value = codeUnit(bytes, at, width, bigEndian);
        // The last condition makes sure that a complete second unit is there to be read.
        if (width == 2 && value >= 0xD800 && value <= 0xDBFF && at + 2 * width <= whole) {
            const std::uint32_t low = codeUnit(bytes, at + width, width, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600 in
                // hexadecimal.
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                // Steps over the low half only when it paired; otherwise that unit is read by
                // itself in the next round.
                at += width;
            }
        }
        // Also catches surrogates in UTF-32, where no pairing is tried.
        if (isSurrogateValue(value) || value > 0x10FFFF) {
            if (strict) return std::nullopt;
            value = replacementScalar;
        }
        UTF8::appendScalar(out, value);
    }
    if (whole != bytes.size()) UTF8::appendScalar(out, replacementScalar);
    return out;
}

std::optional<std::string> decodedAfterMark(const ByteOrderMark& mark, std::string_view rest, bool strict) {
    switch (mark.encoding) {
        case Encoding::utf8:
            if (strict) return wellFormedUTF8(rest) ? std::optional<std::string>(std::string(rest)) : std::nullopt;
            return repairedUTF8(rest);
        case Encoding::utf16LittleEndian: return fromCodeUnits(rest, 2, false, strict);
        case Encoding::utf16BigEndian: return fromCodeUnits(rest, 2, true, strict);
        case Encoding::utf32LittleEndian: return fromCodeUnits(rest, 4, false, strict);
        case Encoding::utf32BigEndian: return fromCodeUnits(rest, 4, true, strict);
    }
    return std::nullopt;
}

}  // namespace

std::optional<ByteOrderMark> byteOrderMark(std::string_view bytes) {
    // substr clamps to what is there, so input shorter than a mark compares unequal instead of
    // failing.
    const std::string_view head = bytes.substr(0, 4);
    for (const MarkEntry& entry : markTable) {
        if (head.substr(0, entry.bytes.size()) == entry.bytes) return ByteOrderMark{entry.bytes.size(), entry.encoding};
    }
    return std::nullopt;
}

std::optional<std::string> decodeMarked(std::string_view bytes) {
    const std::optional<ByteOrderMark> mark = byteOrderMark(bytes);
    if (!mark) return std::nullopt;
    return decodedAfterMark(*mark, bytes.substr(mark->length), false);
}

std::optional<std::string> decodeStrictly(std::string_view bytes) {
    const std::optional<ByteOrderMark> mark = byteOrderMark(bytes);
    // Without a mark, a length of zero keeps every byte and the text is checked as UTF-8.
    const ByteOrderMark chosen = mark.value_or(ByteOrderMark{0, Encoding::utf8});
    std::optional<std::string> text = decodedAfterMark(chosen, bytes.substr(chosen.length), true);
    if (!text) return std::nullopt;
    return withLFLineEndings(*text);
}

std::optional<std::string> decode(std::string_view bytes) {
    // The repairing path yields text for each encoding in the table, so going past this line means
    // there was no mark.
    if (std::optional<std::string> marked = decodeMarked(bytes)) return withLFLineEndings(*marked);
    if (!wellFormedUTF8(bytes)) return std::nullopt;
    return withLFLineEndings(bytes);
}

std::string withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") return std::string(text.substr(3));
    return std::string(text);
}

std::string withLFLineEndings(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r') {
            out += '\n';
            // Skips the line feed of a CR LF pair, so "a\r\n\rb" becomes "a\n\nb".
            if (index + 1 < text.size() && text[index + 1] == '\n') ++index;
        } else {
            out += text[index];
        }
    }
    return out;
}

std::string normalized(std::string_view text) { return withLFLineEndings(withoutByteOrderMark(text)); }

}  // namespace auren::DocumentText
