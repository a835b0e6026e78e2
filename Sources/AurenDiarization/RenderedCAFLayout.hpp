#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace auren {

// Where the samples of a CAF file lie and what they are, read from its
// bytes: the file header, the audio description chunk 'desc' and the audio
// data chunk 'data' (its edit count skipped; a size of -1 runs to the end of
// the file); every other chunk is skipped. Pure.
struct RenderedCAFLayout {
    double sampleRate = 0;
    std::uint32_t formatID = 0;     // 'lpcm' for linear PCM
    std::uint32_t formatFlags = 0;  // bit 0 float, bit 1 little-endian
    std::uint32_t bytesPerPacket = 0;
    std::uint32_t framesPerPacket = 0;
    std::uint32_t channelsPerFrame = 0;
    std::uint32_t bitsPerChannel = 0;
    std::int64_t dataOffset = 0;     // of the first sample, from the start of the file
    std::int64_t dataByteCount = 0;  // bytes of audio data as declared

    bool operator==(const RenderedCAFLayout&) const = default;

    bool isFloat() const noexcept { return (formatFlags & 1u) != 0; }
    bool isBigEndian() const noexcept { return (formatFlags & 2u) == 0; }
    bool isSignedInteger() const noexcept { return !isFloat(); }

    // Reads the layout of `bytes`, naming the file `path` in errors
    // (AurenError::invalidInput): not a CAF file, a damaged header or chunk,
    // no description or data chunk, or a sample rate that is not a finite
    // number: "The rendered audio <path> is not a readable CAF file.".
    static RenderedCAFLayout read(std::string_view bytes, const std::string& path);

    // Refuses anything but 16 kHz mono 16-bit little-endian integer PCM, and
    // audio data that passes the end of a file of `length` bytes; gives the
    // number of samples.
    std::int64_t checkedSampleCount(std::int64_t length, const std::string& path) const;
};

}  // namespace auren
