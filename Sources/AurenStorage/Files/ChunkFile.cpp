/*
 * Reads, hashes and repairs audio chunks through a descriptor opened inside their parent folder.
 * Hashing and full reading share one wrapper, which checks the file, runs the work on the open
 * descriptor, then checks that neither the file nor its name changed before a result goes out. The
 * format comes from libsndfile, fed by callbacks over that same descriptor. Repair opens the chunk
 * for writing instead and lets CAFLayout decide from the head and the file size whether anything
 * has to change.
 */
#include "AurenStorage/Files/ChunkFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/CAFLayout.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SoundFileOpening.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::ChunkFile {

namespace {

constexpr std::size_t block = 65536;
// The data chunk of a chunk file starts within this many bytes.
constexpr std::size_t headLimit = 65536;

void callHook(const ReadHook& hook, const std::filesystem::path& url, Stage stage) {
    if (hook) hook(url, stage);
}

AurenError missingChunk() { return AurenError::invalidInput("Audio chunk is missing, empty, or not a regular file."); }

// Runs body on the open chunk but returns its result only once the later checks pass, so a result
// from a file that changed meanwhile is dropped with an incomplete error. The hook runs before the
// open and again after the first look, the points where a test can alter the file.
template <class Body>
auto withOpenChunk(const std::filesystem::path& url, bool sync, const ReadHook& hook, Body body, const SystemEnv& env) {
    callHook(hook, url, Stage::beforeOpen);
    auto parent = AtomicFile::openParentIfPresent(url, env);
    if (!parent) throw missingChunk();
    // O_NONBLOCK keeps the open from waiting on a pipe with no writer; the regular file test below
    // then rejects it. O_NOFOLLOW makes a link fail with ELOOP, which counts as missing.
    UniqueFD fd(env.files.open(parent->fd.get(), parent->name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP) throw missingChunk();
        throw AurenError::io("Cannot open audio chunk.");
    }
    struct stat first {};
    if (::fstat(fd.get(), &first) != 0 || !S_ISREG(first.st_mode) || first.st_size < 1) throw missingChunk();
    parent->fd.reset();
    callHook(hook, url, Stage::afterOpen);

    auto result = body(fd.get(), first);

    struct stat second {};
    // Compares size and modification time to the nanosecond with the first look, on the same
    // descriptor, so this catches changes to the content but not a swapped name.
    if (::fstat(fd.get(), &second) != 0 || second.st_size != first.st_size ||
        second.st_mtim.tv_sec != first.st_mtim.tv_sec || second.st_mtim.tv_nsec != first.st_mtim.tv_nsec) {
        throw AurenError::incomplete("Audio chunk changed while it was read.");
    }
    // Walks the path afresh rather than reusing the first folder descriptor, so a folder that was
    // moved or replaced shows up as well as a replaced file.
    auto again = AtomicFile::openParentIfPresent(url, env);
    if (!again) throw AurenError::incomplete("Audio chunk was moved while it was read.");
    const auto named = AtomicFile::identity(again->name, again->fd.get());
    if (!named || *named != FileIdentity(first)) {
        throw AurenError::incomplete("Audio chunk was replaced while it was read.");
    }
    // Comes last, so a chunk that failed a check is not flushed.
    if (sync && !AtomicFile::flushFile(fd.get(), again->name, env)) throw AurenError::io("Cannot sync audio chunk.");
    return result;
}

// Reads with pread from its own offset, so the result doesn't depend on where the descriptor
// stands or what was read before. An interrupted read is tried again at the same offset.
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
    // Kept here because pread doesn't move the descriptor's own position.
    sf_count_t position = 0;
    // libsndfile sees a failed read only as a short count, just like the end of the file; this
    // flag lets audioFormat tell them apart.
    bool failed = false;
};

sf_count_t sourceLength(void* user) { return static_cast<Source*>(user)->size; }

// SEEK_SET uses the offset as it is. A target before the start returns -1 and leaves the position
// alone, while one past the end is accepted and later reads there return 0.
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
    // pread may return fewer bytes than asked for, so this goes on until the count is met, the
    // file ends or a read fails.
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

// Fills the write slot of the callback table; the file is opened with SFM_READ.
sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sourceTell(void* user) { return static_cast<Source*>(user)->position; }

// The handle points at the local source, so it is closed on both ways out before source goes away.
// The hash in the returned reading is left empty for the caller to fill.
ChunkReading audioFormat(int fd, std::int64_t size) {
    SF_VIRTUAL_IO io{sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
    Source source{fd, static_cast<sf_count_t>(size)};
    SF_INFO info{};
    SNDFILE* file = SoundFileOpening::virtualIO(io, SFM_READ, info, &source).file;
    // A read may fail while libsndfile still hands back a handle, so the flag is tested as well as
    // the pointer.
    if (file == nullptr || source.failed || info.samplerate <= 0 || info.channels <= 0 || info.frames < 0) {
        if (file != nullptr) sf_close(file);
        throw AurenError::invalidInput("Audio chunk is not readable audio.");
    }
    sf_close(file);
    return ChunkReading{static_cast<double>(info.samplerate), info.channels, static_cast<std::int64_t>(info.frames), {}};
}

// Returns fewer bytes when the file ends early or a read fails; CAFLayout::parse then finds no
// layout unless what remains is enough.
std::string readHead(int fd, std::int64_t size) {
    std::string head(std::min<std::size_t>(headLimit, static_cast<std::size_t>(size)), '\0');
    std::size_t done = 0;
    while (done < head.size()) {
        const ssize_t count = ::pread(fd, head.data() + done, head.size() - done, static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        done += static_cast<std::size_t>(count);
    }
    head.resize(done);
    return head;
}

// Fills from the last byte backwards, shifting as unsigned: 1012 is 0x3f4 and ends in the bytes 03
// f4.
std::string bigEndian64(std::int64_t value) {
    std::string bytes(8, '\0');
    for (int index = 7; index >= 0; --index) {
        bytes[static_cast<std::size_t>(index)] = static_cast<char>(static_cast<std::uint64_t>(value) & 0xff);
        value = static_cast<std::int64_t>(static_cast<std::uint64_t>(value) >> 8);
    }
    return bytes;
}

}  // namespace

std::optional<ChunkRepair> repair(const std::filesystem::path& url, double sampleRate, std::int64_t channels,
                                  const SystemEnv& env) {
    auto parent = AtomicFile::openParentIfPresent(url, env);
    if (!parent) throw missingChunk();
    const std::string& name = parent->name;
    UniqueFD fd(env.files.open(parent->fd.get(), name.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP) throw missingChunk();
        throw AurenError::io("Cannot repair " + name + ": " + systemReason(errno) + ".");
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 1) throw missingChunk();
    const auto layout = CAFLayout::parse(readHead(fd.get(), status.st_size));
    // The rate is compared exactly, so a chunk that differs at all from what the caller expects is
    // left untouched.
    if (!layout || layout->sampleRate != sampleRate || layout->channels != channels) return std::nullopt;
    // Must come before repairFor, which returns nothing for such a chunk as well and would make
    // damage look like a file in no need of repair.
    if (layout->claimsMoreThan(status.st_size)) {
        throw AurenError::incomplete("Audio chunk claims more audio than it holds.");
    }
    const auto plan = layout->repairFor(status.st_size);
    if (!plan) return std::nullopt;

    // Cut first: an interrupted repair leaves a file that still needs it.
    const auto failed = [&] { return AurenError::io("Cannot repair " + name + ": " + systemReason(errno) + "."); };
    // After the cut alone, the size field still holds the old short or unknown claim, so running
    // repair again plans the same size.
    if (plan->fileLength < status.st_size && ::ftruncate(fd.get(), static_cast<off_t>(plan->fileLength)) != 0) {
        throw failed();
    }
    // The head was read with pread, which left the descriptor's position at the start; the new
    // size belongs at the data chunk's size field.
    if (::lseek(fd.get(), static_cast<off_t>(layout->dataSizeOffset), SEEK_SET) < 0) throw failed();
    AtomicFile::writeAll(bigEndian64(plan->dataChunkSize), fd.get(), std::nullopt, env);
    if (!AtomicFile::flushFile(fd.get(), name, env)) throw failed();
    // status still holds the size from before the cut: 1078 bytes cut to 1076 reports 2 dropped.
    return ChunkRepair{layout->sampleRate, layout->channels, plan->claimedFrames, plan->frames,
                       status.st_size - plan->fileLength};
}

std::string hash(const std::filesystem::path& url, bool sync, const ReadHook& hook, const SystemEnv& env) {
    return withOpenChunk(url, sync, hook, [](int fd, const struct stat&) { return sha256(fd); }, env);
}

ChunkReading read(const std::filesystem::path& url, bool sync, const ReadHook& hook, const SystemEnv& env) {
    return withOpenChunk(url, sync, hook, [](int fd, const struct stat& status) {
        // Format and hash come from one descriptor inside one pair of checks, so they describe the
        // same bytes.
        ChunkReading reading = audioFormat(fd, status.st_size);
        reading.sha256 = sha256(fd);
        return reading;
    }, env);
}

}  // namespace auren::ChunkFile
