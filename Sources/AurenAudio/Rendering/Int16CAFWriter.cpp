/*
 * Writes a CAF header with an open-ended data size, appends 16-bit samples behind it block by
 * block, and patches the real size in at close. Floats and silence both go through one scratch
 * block and writeSamples(), which alone advances the byte offset. That offset places the next
 * block and yields the final size.
 */
#include "AurenAudio/Rendering/Int16CAFWriter.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "AurenAudio/Values/PCM16.hpp"
#include "AurenCore/Base/AurenError.hpp"

namespace auren {

// Samples are written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

namespace {

// Highest byte first: 32 in 8 bytes becomes seven zero bytes and then 0x20.
void putBigEndian(std::vector<unsigned char>& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putType(std::vector<unsigned char>& out, const char* type) { out.insert(out.end(), type, type + 4); }

// Callers set errno to 0 before writing, so a 0 here means the write fell short without an error
// number, and not that an older error was left behind.
int failureStatus() { return errno != 0 ? errno : -1; }

}  // namespace

// The fields must add up to `headerBytes` (68), since that constant and not the header's length
// places the first sample. The writer counts as open only after the whole header is written.
Int16CAFWriter::Int16CAFWriter(int fd, double sampleRate) : io_(fd), samples_(blockFrames, 0) {
    std::vector<unsigned char> header;
    putType(header, "caff");
    putBigEndian(header, 1, 2);  // version
    putBigEndian(header, 0, 2);  // flags
    putType(header, "desc");
    putBigEndian(header, 32, 8);
    std::uint64_t rateBits = 0;
    // Copies the double's bit pattern, which the header stores as a 64-bit float; a cast would
    // store a rounded integer instead.
    std::memcpy(&rateBits, &sampleRate, sizeof rateBits);
    putBigEndian(header, rateBits, 8);
    putType(header, "lpcm");
    putBigEndian(header, 2, 4);   // format flags: little-endian integers
    putBigEndian(header, 2, 4);   // bytes per packet
    putBigEndian(header, 1, 4);   // frames per packet
    putBigEndian(header, 1, 4);   // channels per frame
    putBigEndian(header, 16, 4);  // bits per channel
    putType(header, "data");
    putBigEndian(header, ~std::uint64_t{0}, 8);  // -1, to the end of the file, until close()
    putBigEndian(header, 0, 4);   // edit count
    errno = 0;
    if (io_.writeAt(header.data(), header.size(), 0) != header.size()) {
        throw AurenError::io("Cannot start the rendered audio file (" + std::to_string(failureStatus()) + ").");
    }
    open_ = true;
}

void Int16CAFWriter::writeSamples(std::size_t count) {
    if (!open_) throw AurenError::io("The rendered audio file is closed.");
    const std::size_t bytes = count * 2;
    errno = 0;
    if (io_.writeAt(samples_.data(), bytes, static_cast<off_t>(headerBytes + offset_)) != bytes) {
        throw AurenError::io("Cannot write the rendered audio (" + std::to_string(failureStatus()) + ").");
    }
    // Advanced only after a complete write, so framesWritten() leaves out a block that failed.
    offset_ += static_cast<std::int64_t>(bytes);
}

// `frames` must not exceed what plane 0 holds. 10000 frames go out as blocks of 4096, 4096 and
// 1808.
void Int16CAFWriter::write(const PCMBuffer& output, std::int64_t frames) {
    if (!output.hasFloatSamples()) throw AurenError::io("The render produced audio in an unexpected format.");
    const std::span<const float> samples = output.floatPlane(0);
    std::size_t at = 0;
    const auto total = static_cast<std::size_t>(std::max<std::int64_t>(frames, 0));
    while (at < total) {
        const std::size_t count = std::min(blockFrames, total - at);
        PCM16::fromFloats(samples.data() + at, samples_.data(), count);
        writeSamples(count);
        at += count;
    }
}

void Int16CAFWriter::writeSilence(std::int64_t frames) {
    if (frames <= 0) return;
    // The block may still hold samples from write(). Zeroing it once is enough, as every block of
    // silence sends the same zeros.
    std::fill(samples_.begin(), samples_.end(), 0);
    auto left = static_cast<std::uint64_t>(frames);
    while (left > 0) {
        const std::size_t count = left < blockFrames ? static_cast<std::size_t>(left) : blockFrames;
        writeSamples(count);
        left -= count;
    }
}

void Int16CAFWriter::close() {
    if (!open_) return;
    // Cleared before the write, so a close that fails is not tried again.
    open_ = false;
    std::vector<unsigned char> size;
    // The size includes the 4 bytes of the edit count: 48000 frames are 96000 bytes of samples and
    // give 96004.
    putBigEndian(size, static_cast<std::uint64_t>(4 + offset_), 8);
    errno = 0;
    // Offset 56: past the file header, the whole 'desc' chunk and the four letters of 'data'.
    constexpr off_t dataSizeAt = 8 + 12 + 32 + 4;
    if (io_.writeAt(size.data(), size.size(), dataSizeAt) != size.size()) {
        throw AurenError::io("Cannot finish the rendered audio file (" + std::to_string(failureStatus()) + ").");
    }
}

}  // namespace auren
