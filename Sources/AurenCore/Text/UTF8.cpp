/*
 * Tests UTF-8 with one byte-range check and repairs text that fails it. isValid holds the rule,
 * and the other functions that judge sequences lean on it, except the ICU-driven loop in
 * replacingIllFormed. Both repair functions first return a plain copy of valid text, then differ
 * in how many U+FFFD they write for a broken sequence.
 */
#include "AurenCore/Text/UTF8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <unicode/utf8.h>

#include "AurenCore/Base/AurenError.hpp"

namespace auren::UTF8 {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD

}  // namespace

// The caller keeps i below bytes.size(), since the lead byte is read without a check.
std::size_t sequenceLength(std::string_view bytes, std::size_t i) noexcept {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so these fall
    // to 0 together with continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    // Tested before substr, which would quietly shorten the piece at the end of the text.
    if (i + length > bytes.size()) return 0;
    return isValid(bytes.substr(i, length)) ? length : 0;
}

bool isASCII(std::string_view text) noexcept {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isValid(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Eight ASCII bytes at a time.
        std::uint64_t eight = 0;
        if (i + sizeof eight <= n) {
            std::memcpy(&eight, bytes + i, sizeof eight);
            // The mask picks the top bit of each byte, so byte order does not matter. One
            // non-ASCII byte sends the block to the slow path below.
            if ((eight & 0x8080808080808080ULL) == 0) {
                i += sizeof eight;
                continue;
            }
        }
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c == 0xE0) {
            // E0 9F BF would be U+07FF, which fits in two bytes, so the second byte starts at A0.
            length = 3, low = 0xA0;
        } else if (c >= 0xE1 && c <= 0xEC) {
            length = 3;
        } else if (c == 0xED) {
            length = 3, high = 0x9F;  // no surrogates
        } else if (c >= 0xEE && c <= 0xEF) {
            length = 3;
        } else if (c == 0xF0) {
            length = 4, low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            length = 4;
        } else if (c == 0xF4) {
            // F4 8F BF BF is U+10FFFF, the last code point.
            length = 4, high = 0x8F;
        } else {
            return false;
        }
        if (i + length > n) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

void require(std::string_view text, const std::string& message) {
    if (!isValid(text)) throw AurenError::invalidInput(message);
}


std::string replacingIllFormed(std::string_view text) {
    if (isValid(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // Moves i past the whole sequence, or past the ill-formed part, and makes c negative for
        // the latter. E2 82 41 gives one U+FFFD, then "A".
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            out += replacement;
        } else {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
    return out;
}

std::string replacingInvalidBytes(std::string_view bytes) {
    if (isValid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0) {
            out += replacement;
            // Only one byte is skipped, so the next is judged afresh: E2 82 41 gives two U+FFFD,
            // then "A".
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace auren::UTF8
