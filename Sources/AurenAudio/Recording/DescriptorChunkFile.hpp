#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AurenAudio/Recording/DescriptorIO.hpp"
#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Session/PCMFrame.hpp"

namespace auren {

// One audio chunk file (CAF, signed 16-bit little-endian interleaved PCM)
// written through a descriptor the storage layer created, never by path.
// The audio file library is driven entirely through positioned reads and
// writes on that descriptor. Closing flushes the file to disk, reads the
// finished file back through the same descriptor and reports the format and
// length the file itself declares, so the caller can prove it holds what was
// written. One owner at a time; no locks.
class DescriptorChunkFile {
public:
    using SystemCalls = DescriptorIO::SystemCalls;

    // What the finished file declares.
    struct Declared {
        double sampleRate = 0;
        int channels = 0;
        std::int64_t frames = 0;

        bool operator==(const Declared&) const = default;
    };

    // Takes ownership of `fd` (an empty file open for reading and writing)
    // at once: it is closed by this object, also when this throws
    // "Cannot start an audio chunk (<status>).". `format` is the format of
    // the buffers written (32-bit float, planar or interleaved).
    DescriptorChunkFile(int fd, const AudioFormat& format, SystemCalls calls = SystemCalls::live());
    // Abandons whatever is still open; the file stays on disk.
    ~DescriptorChunkFile();
    DescriptorChunkFile(const DescriptorChunkFile&) = delete;
    DescriptorChunkFile& operator=(const DescriptorChunkFile&) = delete;

    const AudioFormat& processingFormat() const noexcept { return processingFormat_; }
    // The file's descriptor while it is open (-1 once closed); it stays this object's.
    int descriptor() const noexcept { return io_ ? io_->fd() : -1; }

    // Appends the buffer's frameLength() frames. "Missing audio writer." once
    // closed; "Cannot write an audio chunk (<status>)." when the write fails
    // (the file stays open). Statuses are those of ChunkFormat::write.
    void write(const PCMBuffer& buffer);
    // The same for the interleaved samples of `frame`.
    void write(const PCMFrame& frame);

    // Brings the header up to date with the frames written so far and
    // flushes the file, so that it stays a valid chunk of those frames.
    // "Missing audio writer." once closed; "Cannot update an audio chunk
    // (<status>)."; "Cannot save an audio chunk: <reason>." (the file stays open).
    void flush();

    // Finishes the file, flushes it ("Cannot save an audio chunk: <reason>.")
    // and reads back its declared format and length ("Cannot read back an
    // audio chunk[ (<status>)]."). The descriptor is closed afterwards, also
    // on failure; a second close() is "Missing audio writer.".
    Declared close();

private:
    void abandon() noexcept;
    Declared readBack();

    std::unique_ptr<SystemCalls> calls_;
    std::unique_ptr<DescriptorIO> io_;  // its address is the library's user data
    void* file_ = nullptr;              // the library's SNDFILE while open
    AudioFormat processingFormat_;
    std::vector<std::int16_t> samples_;
};

}  // namespace auren
