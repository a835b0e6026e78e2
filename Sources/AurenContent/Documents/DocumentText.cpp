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

std::optional<std::string> fromUTF16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += 2) {
        std::uint32_t value = unit(bytes, at, 2, bigEndian);
        if (value >= 0xD800 && value <= 0xDBFF) {
            if (at + 4 > bytes.size()) return std::nullopt;
            const std::uint32_t low = unit(bytes, at + 2, 2, bigEndian);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        } else if (isSurrogate(value)) {
            return std::nullopt;
        }
        appendUTF8(out, value);
    }
    return out;
}

std::optional<std::string> fromUTF32(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        const std::uint32_t value = unit(bytes, at, 4, bigEndian);
        if (value > 0x10FFFF || isSurrogate(value)) return std::nullopt;
        appendUTF8(out, value);
    }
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
    Encoding encoding = Encoding::utf8;
    for (const auto& mark : marks) {
        if (bytes.substr(0, mark.bytes.size()) == mark.bytes) {
            encoding = mark.encoding;
            bytes.remove_prefix(mark.bytes.size());
            break;
        }
    }
    std::optional<std::string> text;
    switch (encoding) {
        case Encoding::utf8:
            if (UTF8::isValid(bytes)) text = std::string(bytes);
            break;
        case Encoding::utf16BE: text = fromUTF16(bytes, true); break;
        case Encoding::utf16LE: text = fromUTF16(bytes, false); break;
        case Encoding::utf32BE: text = fromUTF32(bytes, true); break;
        case Encoding::utf32LE: text = fromUTF32(bytes, false); break;
    }
    if (!text) return std::nullopt;
    return unifyLineEnds(*text);
}

}  // namespace auren::DocumentText
