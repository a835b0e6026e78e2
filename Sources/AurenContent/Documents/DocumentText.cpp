#include "AurenContent/Documents/DocumentText.hpp"

#include <cstdint>

#include "AurenCore/Text/UTF8.hpp"

namespace auren::DocumentText {

namespace {

enum class Encoding { utf8, utf16BE, utf16LE, utf32BE, utf32LE };

struct Mark {
    std::string_view bytes;
    Encoding encoding;
};

// The UTF-32 little-endian mark begins with the UTF-16 one: it is tried first.
constexpr Mark marks[] = {
    {std::string_view("\x00\x00\xFE\xFF", 4), Encoding::utf32BE},
    {std::string_view("\xFF\xFE\x00\x00", 4), Encoding::utf32LE},
    {std::string_view("\xEF\xBB\xBF", 3), Encoding::utf8},
    {std::string_view("\xFE\xFF", 2), Encoding::utf16BE},
    {std::string_view("\xFF\xFE", 2), Encoding::utf16LE},
};

std::uint32_t unit(std::string_view bytes, std::size_t at, std::size_t size, bool bigEndian) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + (bigEndian ? i : size - 1 - i)]);
        value = (value << 8) | byte;
    }
    return value;
}

void appendUTF8(std::string& out, std::uint32_t scalar) {
    if (scalar < 0x80) {
        out += static_cast<char>(scalar);
    } else if (scalar < 0x800) {
        out += static_cast<char>(0xC0 | (scalar >> 6));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else if (scalar < 0x10000) {
        out += static_cast<char>(0xE0 | (scalar >> 12));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (scalar >> 18));
        out += static_cast<char>(0x80 | ((scalar >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((scalar >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (scalar & 0x3F));
    }
}

bool isSurrogate(std::uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

constexpr std::uint32_t replacement = 0xFFFD;

// UTF-16 code units with repair: an unpaired surrogate, and an odd byte at
// the end, each become U+FFFD.
std::string fromUTF16(std::string_view bytes, bool bigEndian) {
    const std::size_t whole = bytes.size() - bytes.size() % 2;
    std::string out;
    out.reserve(bytes.size() + 3);
    for (std::size_t at = 0; at < whole; at += 2) {
        std::uint32_t value = unit(bytes, at, 2, bigEndian);
        if (value >= 0xD800 && value <= 0xDBFF && at + 4 <= whole) {
            const std::uint32_t low = unit(bytes, at + 2, 2, bigEndian);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        appendUTF8(out, isSurrogate(value) ? replacement : value);
    }
    if (whole != bytes.size()) appendUTF8(out, replacement);
    return out;
}

// UTF-32 values with repair: a surrogate or a value above U+10FFFF, and one
// to three bytes left at the end, each become U+FFFD.
std::string fromUTF32(std::string_view bytes, bool bigEndian) {
    const std::size_t whole = bytes.size() - bytes.size() % 4;
    std::string out;
    out.reserve(bytes.size() + 3);
    for (std::size_t at = 0; at < whole; at += 4) {
        const std::uint32_t value = unit(bytes, at, 4, bigEndian);
        appendUTF8(out, value > 0x10FFFF || isSurrogate(value) ? replacement : value);
    }
    if (whole != bytes.size()) appendUTF8(out, replacement);
    return out;
}

std::string unifyLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> decode(std::string_view bytes) {
    for (const auto& mark : marks) {
        if (bytes.substr(0, mark.bytes.size()) != mark.bytes) continue;
        const std::string_view rest = bytes.substr(mark.bytes.size());
        switch (mark.encoding) {
            case Encoding::utf8: return unifyLineEnds(UTF8::replacingIllFormed(rest));
            case Encoding::utf16BE: return unifyLineEnds(fromUTF16(rest, true));
            case Encoding::utf16LE: return unifyLineEnds(fromUTF16(rest, false));
            case Encoding::utf32BE: return unifyLineEnds(fromUTF32(rest, true));
            case Encoding::utf32LE: return unifyLineEnds(fromUTF32(rest, false));
        }
    }
    if (!UTF8::isValid(bytes)) return std::nullopt;
    return unifyLineEnds(bytes);
}

}  // namespace auren::DocumentText
