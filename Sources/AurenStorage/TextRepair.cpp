/*
 * Turns arbitrary bytes into valid UTF-8, copying well-formed sequences and marking each remaining
 * byte.
 */
#include "AurenStorage/TextRepair.hpp"

#include "AurenCore/UTF8.hpp"

namespace auren {

namespace {

// The length of the well-formed sequence starting at `i`, or 0.
std::size_t sequenceLength(std::string_view bytes, std::size_t i) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    if (lead < 0x80) return 1;
    // Bytes 0x80 to 0xC1 and those above 0xF4 never start a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    if (i + length > bytes.size()) return 0;
    return UTF8::isValid(bytes.substr(i, length)) ? length : 0;
}

}  // namespace

std::string replacingInvalidUTF8(std::string_view bytes) {
    if (UTF8::isValid(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t length = sequenceLength(bytes, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Moves on by one byte only, so text after a broken sequence survives: E2 82 41
            // becomes two U+FFFD and "A".
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

}  // namespace auren
