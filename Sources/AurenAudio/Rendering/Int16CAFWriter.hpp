#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "AurenAudio/Recording/DescriptorIO.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"

namespace auren {

// Writes a rendered track: a CAF file of mono signed 16-bit little-endian
// samples, written by hand so that its header holds exactly these values
// (all header fields big-endian): file type 'caff', version 1, flags 0; an
// audio description chunk 'desc' of 32 bytes (the sample rate, 'lpcm',
// format flags 2 for little-endian integers, 2 bytes and 1 frame a packet,
// 1 channel, 16 bits); and last a data chunk 'data' (edit count 0, then the
// samples), whose size, 4 + 2 × frames, is filled in by close(). All I/O is
// positioned on a descriptor that stays its owner's.
//
// Statuses in messages are the failing call's error number, or -1 for a
// write that made no progress.
class Int16CAFWriter {
public:
    static constexpr std::size_t blockFrames = 4096;
    // Bytes before the first sample: file header, 'desc' chunk, 'data' chunk
    // header and edit count.
    static constexpr std::int64_t headerBytes = 8 + 12 + 32 + 12 + 4;

    // Writes the header; "Cannot start the rendered audio file (<status>).".
    Int16CAFWriter(int fd, double sampleRate);
    Int16CAFWriter(const Int16CAFWriter&) = delete;
    Int16CAFWriter& operator=(const Int16CAFWriter&) = delete;

    // Appends the first `frames` samples of a mono float buffer by the 16-bit
    // rule; "The render produced audio in an unexpected format." for a buffer
    // without float samples.
    void write(const PCMBuffer& output, std::int64_t frames);
    // Appends `frames` zero samples (nothing for 0 or fewer).
    void writeSilence(std::int64_t frames);
    // Fills in the data chunk's size and forgets the file
    // ("Cannot finish the rendered audio file (<status>)."); a second close
    // does nothing.
    void close();
    // Forgets the file without finishing it (a failed render).
    void abandon() noexcept { open_ = false; }

    std::int64_t framesWritten() const noexcept { return offset_ / 2; }

private:
    // Writes the first `count` scratch samples at the current offset
    // ("The rendered audio file is closed.", "Cannot write the rendered audio (<status>).").
    void writeSamples(std::size_t count);

    DescriptorIO io_;
    bool open_ = false;
    std::int64_t offset_ = 0;  // bytes of audio data written
    std::vector<std::int16_t> samples_;
};

}  // namespace auren
