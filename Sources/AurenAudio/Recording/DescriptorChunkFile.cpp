#include "AurenAudio/Recording/DescriptorChunkFile.hpp"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "AurenAudio/Recording/ChunkFormat.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

// The descriptor, the position the library works at, and the calls made on
// it. Its address is the context of every library callback.
struct DescriptorChunkFile::Sink {
    int fd;
    sf_count_t position = 0;
    const SystemCalls* calls;
};

namespace {

DescriptorChunkFile::Sink& sinkOf(void* user) { return *static_cast<DescriptorChunkFile::Sink*>(user); }

sf_count_t sinkLength(void* user) {
    auto& sink = sinkOf(user);
    struct stat status {};
    if (sink.calls->fstat(sink.fd, &status) != 0) return 0;
    return static_cast<sf_count_t>(status.st_size);
}

sf_count_t sinkSeek(sf_count_t offset, int whence, void* user) {
    auto& sink = sinkOf(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = sink.position + offset;
    if (whence == SEEK_END) target = sinkLength(user) + offset;
    if (target < 0) return -1;
    sink.position = target;
    return target;
}

sf_count_t sinkTell(void* user) { return sinkOf(user).position; }

// Reads until the request is met, the file ends, or a read fails (EINTR is
// retried); reports the bytes read.
sf_count_t sinkRead(void* destination, sf_count_t count, void* user) {
    auto& sink = sinkOf(user);
    auto* bytes = static_cast<char*>(destination);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = sink.calls->pread(sink.fd, bytes + done, static_cast<std::size_t>(count - done),
                                            static_cast<off_t>(sink.position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    sink.position += done;
    return done;
}

// Writes until the request is met; a failed write or one that makes no
// progress stops it (EINTR is retried), and the library sees the short count.
sf_count_t sinkWrite(const void* source, sf_count_t count, void* user) {
    auto& sink = sinkOf(user);
    const auto* bytes = static_cast<const char*>(source);
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t n = sink.calls->pwrite(sink.fd, bytes + done, static_cast<std::size_t>(count - done),
                                             static_cast<off_t>(sink.position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    sink.position += done;
    return done;
}

sf_count_t refuseWrite(const void*, sf_count_t, void*) { return 0; }

AurenError chunkError(const std::string& verb, int status) {
    return AurenError::io("Cannot " + verb + " an audio chunk (" + std::to_string(status) + ").");
}

}  // namespace

DescriptorChunkFile::SystemCalls DescriptorChunkFile::SystemCalls::live() {
    return SystemCalls{
        [](int fd, void* buffer, std::size_t count, off_t offset) { return ::pread(fd, buffer, count, offset); },
        [](int fd, const void* buffer, std::size_t count, off_t offset) { return ::pwrite(fd, buffer, count, offset); },
        [](int fd, struct stat* status) { return ::fstat(fd, status); },
        [](int fd) { return ::fsync(fd); },
        [](int fd) { return ::close(fd); },
    };
}

DescriptorChunkFile::DescriptorChunkFile(int fd, const AudioFormat& format, SystemCalls calls)
    : processingFormat_(format) {
    auto ownedCalls = std::make_unique<SystemCalls>(std::move(calls));
    sink_ = std::make_unique<Sink>(Sink{fd, 0, ownedCalls.get()});
    calls_ = std::move(ownedCalls);

    std::optional<SF_INFO> info = ChunkFormat::fileInfo(format);
    SNDFILE* file = nullptr;
    if (info) {
        SF_VIRTUAL_IO io{sinkLength, sinkSeek, sinkRead, sinkWrite, sinkTell};
        file = sf_open_virtual(&io, SFM_WRITE, &*info, sink_.get());
    }
    if (file == nullptr) {
        const int status = info ? sf_error(nullptr) : ChunkFormat::mismatch;
        calls_->close(sink_->fd);
        sink_->fd = -1;
        throw chunkError("start", status);
    }
    file_ = file;
}

DescriptorChunkFile::~DescriptorChunkFile() { abandon(); }

void DescriptorChunkFile::abandon() noexcept {
    if (file_ != nullptr) {
        sf_close(static_cast<SNDFILE*>(file_));
        file_ = nullptr;
    }
    if (sink_ && sink_->fd >= 0) {
        calls_->close(sink_->fd);
        sink_->fd = -1;
    }
}

void DescriptorChunkFile::write(const PCMBuffer& buffer) {
    if (file_ == nullptr) throw AurenError::io("Missing audio writer.");
    const int status = ChunkFormat::write(static_cast<SNDFILE*>(file_), buffer, processingFormat_, samples_);
    if (status != 0) throw chunkError("write", status);
}

DescriptorChunkFile::Declared DescriptorChunkFile::close() {
    if (file_ == nullptr) {
        abandon();
        throw AurenError::io("Missing audio writer.");
    }
    const int finished = sf_close(static_cast<SNDFILE*>(std::exchange(file_, nullptr)));
    if (finished != 0) {
        abandon();
        throw chunkError("finish", finished);
    }
    if (calls_->fsync(sink_->fd) != 0) {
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
    Sink reader{sink_->fd, 0, calls_.get()};
    SF_VIRTUAL_IO io{sinkLength, sinkSeek, sinkRead, refuseWrite, sinkTell};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (file == nullptr) {
        const int status = sf_error(nullptr);
        if (status != 0) throw chunkError("read back", status);
        throw AurenError::io("Cannot read back an audio chunk.");
    }
    const Declared declared{static_cast<double>(info.samplerate), info.channels, static_cast<std::int64_t>(info.frames)};
    sf_close(file);
    return declared;
}

}  // namespace auren
