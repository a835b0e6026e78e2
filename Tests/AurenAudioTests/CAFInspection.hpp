/*
 * Reads a whole CAF file held in a string into plain fields that a test can compare. inspectCAF
 * takes the file header, then walks the chunks by their declared sizes, noting each type and
 * decoding the two it knows, "desc" and "data". Header numbers go through bigEndian, which throws
 * when the bytes run out, so a truncated header fails the test instead of giving zeros.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace auren::testsupport {

// What a test needs to know of a CAF file, read straight from its bytes
// (every header field big-endian).
struct CAFInspection {
    std::string fileType;
    std::uint16_t version = 0;
    std::uint16_t flags = 0;
    double sampleRate = 0;
    std::string formatID;
    std::uint32_t formatFlags = 0;
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::vector<std::string> chunkTypes;  // in file order
    std::int64_t descSize = 0;
    std::int64_t dataSize = 0;            // as declared (-1: to the end of the file)
    std::uint32_t editCount = 0;
    std::vector<std::int16_t> samples;    // the data chunk's samples, read little-endian
};

// Shifts in one byte at a time, most significant first: 01 02 gives 1 * 256 + 2 = 258. The cast to
// unsigned char keeps bytes from 0x80 up from being sign-extended over the higher bits. `size` may
// be at most 8.
inline std::uint64_t bigEndian(const std::string& bytes, std::size_t at, std::size_t size) {
    if (at + size > bytes.size()) throw std::runtime_error("CAF file cut short");
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

inline CAFInspection inspectCAF(const std::string& bytes) {
    CAFInspection caf;
    caf.fileType = bytes.substr(0, 4);
    caf.version = static_cast<std::uint16_t>(bigEndian(bytes, 4, 2));
    caf.flags = static_cast<std::uint16_t>(bigEndian(bytes, 6, 2));
    std::size_t at = 8;
    // A chunk header is 12 bytes, four of type and eight of size; a shorter rest ends the walk
    // without an error.
    while (at + 12 <= bytes.size()) {
        const std::string type = bytes.substr(at, 4);
        const auto size = static_cast<std::int64_t>(bigEndian(bytes, at + 4, 8));
        caf.chunkTypes.push_back(type);
        const std::size_t body = at + 12;
        if (type == "desc") {
            caf.descSize = size;
            const std::uint64_t rateBits = bigEndian(bytes, body, 8);
            // The rate is stored as the bit pattern of a double, so the bits are copied, not
            // converted: 0x40E7700000000000 becomes 48000.
            std::memcpy(&caf.sampleRate, &rateBits, 8);
            caf.formatID = bytes.substr(body + 8, 4);
            caf.formatFlags = static_cast<std::uint32_t>(bigEndian(bytes, body + 12, 4));
            caf.bytesPerPacket = static_cast<std::uint32_t>(bigEndian(bytes, body + 16, 4));
            caf.framesPerPacket = static_cast<std::uint32_t>(bigEndian(bytes, body + 20, 4));
            caf.channelsPerFrame = static_cast<std::uint32_t>(bigEndian(bytes, body + 24, 4));
            caf.bitsPerChannel = static_cast<std::uint32_t>(bigEndian(bytes, body + 28, 4));
        }
        if (type == "data") {
            caf.dataSize = size;
            caf.editCount = static_cast<std::uint32_t>(bigEndian(bytes, body, 4));
            // The declared size counts the four bytes of the edit count: a size of 8 leaves two
            // samples.
            const std::size_t end = size < 0 ? bytes.size() : body + static_cast<std::size_t>(size);
            // Also bounded by the real bytes, so a declared size past the end of the file yields
            // just the samples present; an odd last byte is left out.
            for (std::size_t i = body + 4; i + 1 < end && i + 1 < bytes.size(); i += 2) {
                caf.samples.push_back(static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                                (static_cast<unsigned char>(bytes[i + 1]) << 8)));
            }
            // A chunk that runs to the end of the file has no successor, and its negative size
            // cannot be used to step on.
            if (size < 0) break;
        }
        at = body + static_cast<std::size_t>(size);
    }
    return caf;
}

}  // namespace auren::testsupport
