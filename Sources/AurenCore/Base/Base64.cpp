/*
 * Converts between bytes and base64 text by packing three bytes into a 24-bit group and cutting it
 * into four 6-bit indexes, or the reverse. Decoding looks characters up in a table built at
 * compile time from the same alphabet that encoding uses, so the two cannot drift apart. Each byte
 * sequence has exactly one accepted text.
 */
#include "AurenCore/Base/Base64.hpp"

#include <array>

namespace auren::Base64 {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeTable() {
    std::array<std::int8_t, 256> table{};
    // -1 marks a character outside the alphabet. "=" is one of them, which is how misplaced
    // padding gets refused.
    for (auto& entry : table) entry = -1;
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr auto table = makeTable();

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back(alphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // The single byte 0x4D becomes 0x4D0000, whose top two indexes are 19 and 16: "TQ==".
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back('=');
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    // Empty text passes and decodes to an empty vector, not to nothing.
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int padding = 0;
        // Padding counts only in the last group. In "TQ=A" the fourth character is no "=", so
        // padding stays 0 and the third fails the table lookup.
        if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
        std::uint32_t group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::int8_t value = 0;
            if (k < 4 - static_cast<std::size_t>(padding)) {
                value = table[static_cast<unsigned char>(text[i + k])];
                if (value < 0) return std::nullopt;
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
        }
        bytes.push_back(static_cast<std::uint8_t>(group >> 16));
        if (padding == 2) {
            // "TR==" gives the group 0x4D1000; its non-zero low 16 bits would be lost, so it is
            // refused rather than read as "TQ==".
            if ((group & 0xFFFF) != 0) return std::nullopt;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            if (padding == 1) {
                if ((group & 0xFF) != 0) return std::nullopt;
            } else {
                bytes.push_back(static_cast<std::uint8_t>(group));
            }
        }
    }
    return bytes;
}

}  // namespace auren::Base64
