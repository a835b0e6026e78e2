#include "AurenCore/Text/UTF16.hpp"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <stdexcept>

#include <unicode/ustring.h>
#include <unicode/utf16.h>

namespace auren::UTF16 {

namespace {

constexpr UChar32 utf16Substitute = 0xFFFD;
// Each UTF-8 byte gives at most one UTF-16 unit, each UTF-16 unit at most
// three UTF-8 bytes; pieces stay well inside ICU's int32_t lengths.
constexpr std::size_t utf16LargestPiece = std::size_t{1} << 28;

bool utf16IsContinuationByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x80 && value <= 0xBF;
}

// Where a piece of at most `length` bytes from `start` may end without
// cutting a character or an ill-formed sequence: before a byte that is no
// continuation byte, or anywhere three continuation bytes in a row precede
// (no sequence is longer than four bytes).
std::size_t utf16PieceEnd(std::string_view bytes, std::size_t start, std::size_t length) {
    const std::size_t end = start + length;
    if (end >= bytes.size()) return bytes.size();
    for (std::size_t back = 0; back < 4 && end - back > start; ++back) {
        if (!utf16IsContinuationByte(bytes[end - back])) return end - back;
    }
    return end;
}

void utf16AppendUnits(std::u16string& out, std::string_view piece) {
    if (piece.empty()) return;
    assert(piece.size() <= utf16LargestPiece && "a piece's length fits ICU's int32_t");
    const std::size_t at = out.size();
    out.resize(at + piece.size());
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data() + at, static_cast<int32_t>(piece.size()), &written, piece.data(),
                         static_cast<int32_t>(piece.size()), utf16Substitute, nullptr, &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not convert UTF-8 text to UTF-16.");
    out.resize(at + static_cast<std::size_t>(written));
}

void utf16AppendDecoded(std::string& out, std::u16string_view piece) {
    if (piece.empty()) return;
    assert(piece.size() <= utf16LargestPiece && "three bytes a unit fit ICU's int32_t");
    const std::size_t at = out.size();
    out.resize(at + piece.size() * 3);
    int32_t written = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data() + at, static_cast<int32_t>(piece.size() * 3), &written, piece.data(),
                       static_cast<int32_t>(piece.size()), utf16Substitute, nullptr, &status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU could not convert UTF-16 text to UTF-8.");
    out.resize(at + static_cast<std::size_t>(written));
}

}  // namespace

namespace detail {

std::u16string units(std::string_view utf8, std::size_t pieceLength) {
    std::u16string out;
    out.reserve(utf8.size());
    for (std::size_t start = 0; start < utf8.size();) {
        const std::size_t end = utf16PieceEnd(utf8, start, pieceLength < 4 ? 4 : pieceLength);
        assert(end > start && "every piece holds a byte");
        utf16AppendUnits(out, utf8.substr(start, end - start));
        start = end;
    }
    return out;
}

std::string decoded(std::u16string_view units, std::size_t pieceLength) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t start = 0; start < units.size();) {
        std::size_t end = start + (pieceLength < 2 ? 2 : pieceLength);
        if (end >= units.size()) {
            end = units.size();
        } else if (U16_IS_LEAD(units[end - 1]) && U16_IS_TRAIL(units[end])) {
            --end;  // keep the pair together
        }
        utf16AppendDecoded(out, units.substr(start, end - start));
        start = end;
    }
    return out;
}

}  // namespace detail

std::u16string units(std::string_view utf8) {
    // ASCII text, the most common, is one unit a byte.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::u16string(utf8.begin(), utf8.end());
    }
    return detail::units(utf8, utf16LargestPiece);
}

std::string decoded(std::u16string_view units) { return detail::decoded(units, utf16LargestPiece); }

}  // namespace auren::UTF16
