/*
 * Finds from the first bytes of a CAF file where its PCM audio starts and how much the header
 * claims, then weighs that claim against the real file length. parse refuses a head it can't fully
 * account for, and the layout it returns feeds the two comparisons below it. Those look only at
 * the layout's fields and the length passed in, so the caller does all the file work.
 */
#include "AurenStorage/Files/CAFLayout.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace auren {

namespace {

constexpr std::int64_t fileHeaderBytes = 8;    // "caff", version, flags
constexpr std::int64_t chunkHeaderBytes = 12;  // type and 64-bit size
constexpr std::int64_t descriptionBytes = 32;
// The data chunk's size field counts these 4 bytes too, so it is 4 larger than the audio byte
// count.
constexpr std::int64_t editCountBytes = 4;

// Does no bounds check of its own: callers must have called holds for the range first.
std::uint64_t bigEndian(std::string_view bytes, std::int64_t offset, int width) {
    std::uint64_t value = 0;
    for (int index = 0; index < width; ++index) {
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(offset + index)]);
    }
    return value;
}

// Adding as unsigned keeps the sum of two non-negative 64-bit values from overflowing.
bool holds(std::string_view bytes, std::int64_t offset, std::int64_t count) {
    return offset >= 0 && count >= 0 && static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count) <=
                                            bytes.size();
}

}  // namespace

std::optional<CAFLayout> CAFLayout::parse(std::string_view head) {
    // 8 + 12 + 32 = 52 bytes, which covers the fixed reads up to the chunk loop.
    if (!holds(head, 0, fileHeaderBytes + chunkHeaderBytes + descriptionBytes)) return std::nullopt;
    if (head.substr(0, 4) != "caff" || bigEndian(head, 4, 2) != 1) return std::nullopt;
    // The description chunk comes first.
    if (head.substr(8, 4) != "desc" || bigEndian(head, 12, 8) != static_cast<std::uint64_t>(descriptionBytes)) {
        return std::nullopt;
    }
    const std::int64_t desc = fileHeaderBytes + chunkHeaderBytes;
    const double sampleRate = std::bit_cast<double>(bigEndian(head, desc, 8));
    const std::uint64_t bytesPerPacket = bigEndian(head, desc + 16, 4);
    const std::uint64_t framesPerPacket = bigEndian(head, desc + 20, 4);
    const std::uint64_t channels = bigEndian(head, desc + 24, 4);
    const std::uint64_t bits = bigEndian(head, desc + 28, 4);
    // The fields are 32 bits wide but held in 64, so channels * bits can't overflow. Two channels
    // of 16 bits need 4 bytes a packet. One frame a packet makes that the frame size too, and it
    // is at least 1.
    if (head.substr(static_cast<std::size_t>(desc + 8), 4) != "lpcm" || !std::isfinite(sampleRate) ||
        !(sampleRate > 0) || framesPerPacket != 1 || channels < 1 || bits < 1 || bits % 8 != 0 ||
        bytesPerPacket != channels * bits / 8) {
        return std::nullopt;
    }

    CAFLayout layout;
    layout.sampleRate = sampleRate;
    layout.channels = static_cast<std::int64_t>(channels);
    layout.bytesPerFrame = static_cast<std::int64_t>(bytesPerPacket);
    std::int64_t offset = desc + descriptionBytes;
    while (holds(head, offset, chunkHeaderBytes)) {
        const auto size = static_cast<std::int64_t>(bigEndian(head, offset + 4, 8));
        if (head.substr(static_cast<std::size_t>(offset), 4) == "data") {
            // A size of -1 means unknown and passes; other negative sizes fail here, as does one
            // too small for the edit count.
            if (size != -1 && size < editCountBytes) return std::nullopt;
            // A data chunk at offset 52 has its size field at 56 and its first frame at 52 + 12 +
            // 4 = 68.
            layout.dataSizeOffset = offset + 4;
            layout.audioOffset = offset + chunkHeaderBytes + editCountBytes;
            if (size != -1) layout.claimedAudioBytes = size - editCountBytes;
            return layout;
        }
        // Any other chunk has a known size and is passed over.
        if (size < 0 || size > std::numeric_limits<std::int64_t>::max() - offset - chunkHeaderBytes) {
            return std::nullopt;
        }
        offset += chunkHeaderBytes + size;
    }
    return std::nullopt;
}

// An unknown size claims nothing, so the answer is false.
bool CAFLayout::claimsMoreThan(std::int64_t fileLength) const {
    return claimedAudioBytes && *claimedAudioBytes > fileLength - audioOffset;
}

std::optional<CAFLayout::Repair> CAFLayout::repairFor(std::int64_t fileLength) const {
    const std::int64_t available = fileLength - audioOffset;
    if (available < bytesPerFrame || bytesPerFrame < 1) return std::nullopt;
    // With audio at 68, 4-byte frames and a length of 1078, 1010 bytes are available: 252 whole
    // frames, or 1008 bytes. The repair then gives a chunk size of 1012 and a file length of 1076.
    const std::int64_t frames = available / bytesPerFrame;
    std::int64_t claimedFrames = 0;
    if (claimedAudioBytes) {
        if (*claimedAudioBytes > available) return std::nullopt;
        claimedFrames = *claimedAudioBytes / bytesPerFrame;
        if (claimedFrames >= frames) return std::nullopt;
    }
    const std::int64_t audioBytes = frames * bytesPerFrame;
    return Repair{audioBytes + editCountBytes, audioOffset + audioBytes, claimedFrames, frames};
}

}  // namespace auren
