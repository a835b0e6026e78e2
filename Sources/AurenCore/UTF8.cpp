/*
 * Checks UTF-8 in one forward pass: the lead byte fixes the length of a sequence and the range of
 * its second byte, and the bytes after that need only be continuation bytes. `require` turns a
 * failed check into an exception.
 */
#include "AurenCore/UTF8.hpp"

#include "AurenCore/AurenError.hpp"

namespace auren::UTF8 {

bool isValid(std::string_view text) noexcept {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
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
            // E0 80 to E0 9F would spell values below U+0800, which fit in two bytes.
            length = 3, low = 0xA0;
        } else if (c >= 0xE1 && c <= 0xEC) {
            length = 3;
        } else if (c == 0xED) {
            length = 3, high = 0x9F;  // no surrogates
        } else if (c >= 0xEE && c <= 0xEF) {
            length = 3;
        } else if (c == 0xF0) {
            // F0 80 to F0 8F would spell values below U+10000, which fit in three bytes.
            length = 4, low = 0x90;
        } else if (c >= 0xF1 && c <= 0xF3) {
            length = 4;
        } else if (c == 0xF4) {
            // F4 8F BF BF is U+10FFFF, the last code point.
            length = 4, high = 0x8F;
        } else {
            return false;
        }
        // Must come before the reads below: text cut off inside a sequence would otherwise be read
        // past its end.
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

}  // namespace auren::UTF8
