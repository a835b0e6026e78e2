/*
 * Walks the chunks of a CAF file held in memory and notes where the samples lie and how they are
 * encoded, without touching the samples themselves. read() answers structural damage with one
 * common error, yet lets declared audio data run past the end of the file. checkedSampleCount()
 * judges that later, after the encoding, so a file in the wrong format is reported by its format
 * first. Header fields are read as big-endian whatever the byte order of the samples.
 */
#include "AurenDiarization/RenderedCAFLayout.hpp"

#include <bit>
#include <cmath>
#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/NumberText.hpp"

namespace auren {

namespace {

// Matches what cafBigEndian() gives for the same four bytes, so types compare as plain integers:
// "data" becomes 0x64617461. The casts to unsigned char keep bytes from 0x80 up from being
// sign-extended.
constexpr std::uint32_t cafFourCC(const char (&code)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// Checks no bounds: the caller makes sure that at + width lies within `bytes`. Each step shifts by
// one byte, so 0x01 0x02 gives 258, and more than 8 bytes would push the first ones out.
std::uint64_t cafBigEndian(std::string_view bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

constexpr std::size_t cafFileHeaderBytes = 8;
constexpr std::size_t cafChunkHeaderBytes = 12;
constexpr std::size_t cafDescriptionBytes = 32;

}  // namespace

RenderedCAFLayout RenderedCAFLayout::read(std::string_view bytes, const std::string& path) {
    const auto unreadable = [&] {
        return AurenError::invalidInput("The rendered audio " + path + " is not a readable CAF file.");
    };
    if (bytes.size() < cafFileHeaderBytes || cafBigEndian(bytes, 0, 4) != cafFourCC("caff") ||
        cafBigEndian(bytes, 4, 2) != 1) {
        throw unreadable();
    }
    RenderedCAFLayout layout;
    bool described = false;
    std::optional<std::int64_t> dataOffset;
    std::size_t at = cafFileHeaderBytes;
    const auto length = static_cast<std::int64_t>(bytes.size());
    while (at < bytes.size()) {
        // One to eleven stray bytes after the last chunk make the file unreadable too.
        if (bytes.size() - at < cafChunkHeaderBytes) throw unreadable();
        const auto type = static_cast<std::uint32_t>(cafBigEndian(bytes, at, 4));
        // The cast to signed turns eight 0xFF bytes into -1, the mark of an open-ended data chunk.
        const auto size = static_cast<std::int64_t>(cafBigEndian(bytes, at + 4, 8));
        const auto body = static_cast<std::int64_t>(at + cafChunkHeaderBytes);
        if (type == cafFourCC("data")) {
            if (dataOffset) throw unreadable();
            // Skips the 4-byte edit count. With a description as the first chunk and the data
            // next, the body starts at 64 and the samples at 68; a size of 3204 then means 3200
            // bytes of audio.
            dataOffset = body + 4;
            if (size == -1) {
                layout.dataByteCount = std::max<std::int64_t>(length - *dataOffset, 0);
                // Nothing can follow an open-ended chunk, so a description has to come before it.
                break;
            }
            if (size < 4) throw unreadable();
            layout.dataByteCount = size - 4;
            // Audio data passing the end is reported once the layout is known.
            if (size > length - body) break;
        } else if (type == cafFourCC("desc")) {
            if (described || size != static_cast<std::int64_t>(cafDescriptionBytes) || size > length - body) {
                throw unreadable();
            }
            const auto d = static_cast<std::size_t>(body);
            // The eight bytes are the bit pattern of a double, not a number to convert:
            // 0x40CF400000000000 is 16000.0.
            layout.sampleRate = std::bit_cast<double>(cafBigEndian(bytes, d, 8));
            layout.formatID = static_cast<std::uint32_t>(cafBigEndian(bytes, d + 8, 4));
            layout.formatFlags = static_cast<std::uint32_t>(cafBigEndian(bytes, d + 12, 4));
            layout.bytesPerPacket = static_cast<std::uint32_t>(cafBigEndian(bytes, d + 16, 4));
            layout.framesPerPacket = static_cast<std::uint32_t>(cafBigEndian(bytes, d + 20, 4));
            layout.channelsPerFrame = static_cast<std::uint32_t>(cafBigEndian(bytes, d + 24, 4));
            layout.bitsPerChannel = static_cast<std::uint32_t>(cafBigEndian(bytes, d + 28, 4));
            described = true;
        } else if (size < 0 || size > length - body) {
            throw unreadable();
        }
        // Each branch that gets here has held size between 0 and length - body, so the sum cannot
        // overflow and `at` ends at most at the end of the file.
        at = static_cast<std::size_t>(body + size);
    }
    if (!described || !dataOffset || !std::isfinite(layout.sampleRate)) throw unreadable();
    layout.dataOffset = *dataOffset;
    return layout;
}

std::int64_t RenderedCAFLayout::checkedSampleCount(std::int64_t length, const std::string& path) const {
    const bool pcm16 = formatID == cafFourCC("lpcm") && bytesPerPacket == 2 && framesPerPacket == 1 &&
                       channelsPerFrame == 1 && bitsPerChannel == 16 && isSignedInteger() && !isFloat() &&
                       !isBigEndian() && sampleRate == 16000;
    if (!pcm16) {
        const std::string kind = isSignedInteger() && !isFloat() ? "integer" : "float";
        throw AurenError::invalidInput("Speaker labelling needs 16 kHz mono 16-bit little-endian integer PCM; " +
                                       path + " is " + NumberText::fixed(std::trunc(sampleRate), 0) + " Hz, " +
                                       std::to_string(channelsPerFrame) + " channel(s), " +
                                       std::to_string(bitsPerChannel) + "-bit " + kind +
                                       (isBigEndian() ? " big-endian" : "") + ".");
    }
    // Comparing with the difference avoids a sum that a huge declared size could overflow. For a
    // length of 1000 and an offset of 68, up to 932 bytes pass.
    if (dataOffset < 0 || dataOffset > length || dataByteCount > length - dataOffset) {
        throw AurenError::invalidInput("The rendered audio " + path + " ends before its declared length.");
    }
    // Two bytes a sample; an odd last byte is dropped, so 3201 bytes give 1600 samples.
    return dataByteCount / 2;
}

}  // namespace auren
