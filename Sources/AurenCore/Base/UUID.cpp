/*
 * Makes, reads and writes UUIDs as sixteen bytes in text order. Random ones come from the kernel,
 * with std::random_device as the fallback, and then have their version and variant bits set;
 * parsing accepts other versions too, as it checks only the layout and the digits.
 */
#include "AurenCore/Base/UUID.hpp"

#include <sys/random.h>

#include <cerrno>
#include <random>

namespace auren {

UUID UUID::random() {
    UUID id;
    std::size_t filled = 0;
    while (filled < id.bytes.size()) {
        // May return fewer bytes than asked for, so the loop continues from where the last call
        // stopped.
        const ssize_t n = getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // No kernel entropy interface: fall back to the library's device.
            std::random_device device;
            for (auto& b : id.bytes) b = static_cast<std::uint8_t>(device());
            filled = id.bytes.size();
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    // Keeps the low half and forces the high one: 0xE7 becomes 0x47.
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits, so 0xFF becomes 0xBF and the byte's first digit is 8, 9, A or B.
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    // With hyphens required at four places, 36 characters leave 32 digits, exactly enough for the
    // sixteen bytes.
    if (text.size() != 36) return std::nullopt;
    UUID id;
    std::size_t byte = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        int value = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            const char c = text[i];
            int nibble;
            if (c >= '0' && c <= '9') nibble = c - '0';
            else if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
            else return std::nullopt;
            // The first digit is the high half: "4B" gives 4 * 16 + 11 = 75.
            value = value * 16 + nibble;
            if (k == 0 && (i + 1 == 8 || i + 1 == 13 || i + 1 == 18 || i + 1 == 23)) return std::nullopt;
        }
        id.bytes[byte++] = static_cast<std::uint8_t>(value);
    }
    return id;
}

std::string UUID::uuidString() const {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Bytes 4, 6, 8 and 10 begin the second to fifth groups.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(hex[bytes[i] >> 4]);
        text.push_back(hex[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace auren
