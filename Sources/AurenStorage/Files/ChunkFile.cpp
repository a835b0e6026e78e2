#include "AurenStorage/Files/ChunkFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include <cerrno>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SHA256.hpp"

namespace auren::ChunkFile {

namespace {

constexpr std::size_t block = 65536;

void callHook(const std::filesystem::path& url, Stage stage) {
    if (const ReadHook* hook = ReadHookScope::current(); hook != nullptr && *hook) (*hook)(url, stage);
}

AurenError missingChunk() { return AurenError::invalidInput("Audio chunk is missing, empty, or not a regular file."); }

template <class Body>
auto withOpenChunk(const std::filesystem::path& url, bool sync, Body body) {
    callHook(url, Stage::beforeOpen);
    auto parent = AtomicFile::openParentIfPresent(url);
    if (!parent) throw missingChunk();
    UniqueFD fd(::openat(parent->fd.get(), parent->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP) throw missingChunk();
        throw AurenError::io("Cannot open audio chunk.");
    }
    struct stat first {};
    if (::fstat(fd.get(), &first) != 0 || !S_ISREG(first.st_mode) || first.st_size < 1) throw missingChunk();
    parent->fd.reset();
    callHook(url, Stage::afterOpen);

    auto result = body(fd.get(), first);

    struct stat second {};
    if (::fstat(fd.get(), &second) != 0 || second.st_size != first.st_size ||
        second.st_mtim.tv_sec != first.st_mtim.tv_sec || second.st_mtim.tv_nsec != first.st_mtim.tv_nsec) {
        throw AurenError::incomplete("Audio chunk changed while it was read.");
    }
    auto again = AtomicFile::openParentIfPresent(url);
    if (!again) throw AurenError::incomplete("Audio chunk was moved while it was read.");
    const auto named = AtomicFile::identity(again->name, again->fd.get());
    if (!named || *named != FileIdentity(first)) {
        throw AurenError::incomplete("Audio chunk was replaced while it was read.");
    }
    if (sync && !AtomicFile::flushFile(fd.get(), again->name)) throw AurenError::io("Cannot sync audio chunk.");
    return result;
}

std::string sha256(int fd) {
    SHA256 hasher("Cannot read audio chunk.");
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[block]);
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(fd, buffer.get(), block, offset);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw AurenError::io("Cannot read audio chunk.");
        }
        if (count == 0) break;
        hasher.update(buffer.get(), static_cast<std::size_t>(count));
        offset += count;
    }
    return hasher.hexDigest();
}

// The descriptor and the size from the first look, served to libsndfile.
struct Source {
    int fd;
    sf_count_t size;
    sf_count_t position = 0;
    bool failed = false;
};

sf_count_t sourceLength(void* user) { return static_cast<Source*>(user)->size; }

sf_count_t sourceSeek(sf_count_t offset, int whence, void* user) {
    auto* source = static_cast<Source*>(user);
    sf_count_t target = offset;
    if (whence == SEEK_CUR) target = source->position + offset;
    if (whence == SEEK_END) target = source->size + offset;
    if (target < 0) return -1;
    source->position = target;
    return target;
}

sf_count_t sourceRead(void* destination, sf_count_t count, void* user) {
    auto* source = static_cast<Source*>(user);
    sf_count_t total = 0;
    auto* bytes = static_cast<char*>(destination);
    while (total < count) {
        const ssize_t n = ::pread(source->fd, bytes + total, static_cast<std::size_t>(count - total),
                                  static_cast<off_t>(source->position));
        if (n < 0) {
            if (errno == EINTR) continue;
            source->failed = true;
            break;
        }
        if (n == 0) break;
        total += n;
        source->position += n;
    }
    return total;
}

sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sourceTell(void* user) { return static_cast<Source*>(user)->position; }

ChunkReading audioFormat(int fd, std::int64_t size) {
    SF_VIRTUAL_IO io{sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
    Source source{fd, static_cast<sf_count_t>(size)};
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &source);
    if (file == nullptr || source.failed || info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
        if (file != nullptr) sf_close(file);
        throw AurenError::invalidInput("Audio chunk is not readable audio.");
    }
    sf_close(file);
    return ChunkReading{static_cast<double>(info.samplerate), info.channels, static_cast<std::int64_t>(info.frames), {}};
}

}  // namespace

std::string hash(const std::filesystem::path& url, bool sync) {
    return withOpenChunk(url, sync, [](int fd, const struct stat&) { return sha256(fd); });
}

ChunkReading read(const std::filesystem::path& url, bool sync) {
    return withOpenChunk(url, sync, [](int fd, const struct stat& status) {
        ChunkReading reading = audioFormat(fd, status.st_size);
        reading.sha256 = sha256(fd);
        return reading;
    });
}

}  // namespace auren::ChunkFile
