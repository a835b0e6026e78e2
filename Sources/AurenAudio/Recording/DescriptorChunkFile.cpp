/*
 * Writes one chunk through libsndfile, whose reads and writes all go through a DescriptorIO on the
 * owned descriptor. The constructor opens the library's handle, the write calls convert and append
 * samples, and close() finishes the header, syncs, reads the file back and releases everything.
 * Failure paths that end the object's use of the file meet in abandon(), while a failed write or
 * flush leaves it open.
 */
#include "AurenAudio/Recording/DescriptorChunkFile.hpp"

#include <sndfile.h>

#include <cerrno>
#include <string>
#include <utility>

#include "AurenAudio/Recording/ChunkFormat.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

DescriptorChunkFile::DescriptorChunkFile(int fd, const AudioFormat& format, SystemCalls calls)
    : calls_(std::make_unique<SystemCalls>(std::move(calls))),
      io_(std::make_unique<DescriptorIO>(fd, *calls_)),
      processingFormat_(format) {
    std::optional<SF_INFO> info = ChunkFormat::fileInfo(format);
    // Starts out as a failed opening, so a format without file info takes the same error path as a
    // refusal by the library.
    SoundFileOpening::Opened opened{nullptr, ChunkFormat::mismatch, {}};
    if (info) {
        SF_VIRTUAL_IO io = io_->virtualIO(true);
        opened = SoundFileOpening::virtualIO(io, SFM_WRITE, *info, io_.get());
    }
    if (opened.file == nullptr) {
        // The destructor does not run for a constructor that throws, so the descriptor has to be
        // closed here.
        abandon();
        throw ChunkFormat::error("start", opened.error);
    }
    file_ = opened.file;
}

DescriptorChunkFile::~DescriptorChunkFile() { abandon(); }

// The order matters: sf_close may still write the header through io_, so it comes before the
// descriptor is closed and io_ destroyed. Each handle is cleared as it is released, so a repeated
// call does nothing.
void DescriptorChunkFile::abandon() noexcept {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(std::exchange(file_, nullptr)));
    if (io_) {
        if (io_->fd() >= 0) calls_->close(io_->fd());
        io_.reset();
    }
}

void DescriptorChunkFile::write(const PCMBuffer& buffer) {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    const int status = ChunkFormat::write(static_cast<SNDFILE*>(file_), buffer, processingFormat_, samples_);
    if (status != 0) throw ChunkFormat::error("write", status, io_->shortWrite());
}

void DescriptorChunkFile::write(const PCMFrame& frame) {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    const int status = ChunkFormat::write(static_cast<SNDFILE*>(file_), frame, processingFormat_, samples_);
    if (status != 0) throw ChunkFormat::error("write", status, io_->shortWrite());
}

void DescriptorChunkFile::flush() {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    auto* file = static_cast<SNDFILE*>(file_);
    // The header goes out before the fsync, so that the sync covers it along with the samples. Its
    // outcome is read from sf_error below.
    sf_command(file, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    if (const int status = sf_error(file); status != 0) throw ChunkFormat::error("update", status, io_->shortWrite());
    if (calls_->fsync(io_->fd()) != 0) throw AurenError::io("Cannot save an audio chunk: " + systemReason(errno) + ".");
}

DescriptorChunkFile::Declared DescriptorChunkFile::close() {
    if (file_ == nullptr) {
        abandon();
        throw AurenError::io("Missing audio writer.");
    }
    // The handle is gone after sf_close even when that reports an error, so file_ is cleared in
    // the same step and abandon() cannot close it twice.
    const int finished = sf_close(static_cast<SNDFILE*>(std::exchange(file_, nullptr)));
    if (finished != 0) {
        // Fetched before abandon() destroys io_, which holds it.
        const std::optional<int> shortWrite = io_ ? io_->shortWrite() : std::nullopt;
        abandon();
        throw ChunkFormat::error("finish", finished, shortWrite);
    }
    if (calls_->fsync(io_->fd()) != 0) {
        // Saved first, because closing the descriptor in abandon() can overwrite errno.
        const int error = errno;
        abandon();
        throw AurenError::io("Cannot save an audio chunk: " + systemReason(error) + ".");
    }
    try {
        const Declared declared = readBack();
        abandon();
        return declared;
    } catch (...) {
        abandon();
        throw;
    }
}

DescriptorChunkFile::Declared DescriptorChunkFile::readBack() {
    // A second DescriptorIO gives the reader its own position and leaves the one in io_ alone. It
    // only borrows the descriptor, which close() still has to release.
    DescriptorIO reader(io_->fd(), *calls_);
    SF_VIRTUAL_IO io = reader.virtualIO(false);
    SF_INFO info{};
    const SoundFileOpening::Opened opened = SoundFileOpening::virtualIO(io, SFM_READ, info, &reader);
    SNDFILE* file = opened.file;
    if (file == nullptr) {
        if (opened.error != 0) throw ChunkFormat::error("read back", opened.error);
        throw AurenError::io("Cannot read back an audio chunk.");
    }
    const Declared declared{static_cast<double>(info.samplerate), info.channels, static_cast<std::int64_t>(info.frames)};
    sf_close(file);
    return declared;
}

}  // namespace auren
