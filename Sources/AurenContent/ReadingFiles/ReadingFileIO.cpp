/*
 * Opens, reads, hashes and replaces files through raw descriptors. Both readers go through
 * openRegularFile, which settles what kind of file it is on the open descriptor, and then through
 * readUpTo, which hides short and interrupted reads. Writing is separate: atomicWrite fills a
 * uniquely named temporary file through the given FileSteps and renames it over the target.
 */
#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileError.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/SHA256.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

constexpr std::size_t readingHashChunk = 1'048'576;

// read(2) until `wanted` bytes or the end; throws the error of a failed read.
std::size_t readUpTo(int fd, char* into, std::size_t wanted, const std::string& path) {
    // One read may return less than asked, so it is repeated; a result below `wanted` therefore
    // means the end of the file was reached.
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t read = ::read(fd, into + got, wanted - got);
        if (read < 0) {
            if (errno == EINTR) continue;
            throw AurenError::io("Could not read " + path + ": " + systemReason(errno));
        }
        if (read == 0) break;
        got += static_cast<std::size_t>(read);
    }
    return got;
}

// A bare name gives "." and "/a" gives "/", so the result can be joined with a further name in
// either case.
std::string folderOfFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

namespace ReadingFileIO {

UniqueFD openRegularFile(const std::string& path, bool followLinks) {
    // Without O_NONBLOCK, opening a pipe that has no writer would wait here, before fstat could
    // refuse it.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLinks ? 0 : O_NOFOLLOW);
    UniqueFD file(::open(RawFilePath::system(path).c_str(), flags));
    if (!file) {
        const int error = errno;
        throw ReadingFileError("Could not read " + path + ": " + systemReason(error), error);
    }
    // The check is made on the descriptor, not the path, so a file swapped in after the open
    // cannot pass for the one checked.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw ReadingFileError("Could not read " + path + ": it is not a regular file.",
                               ReadingFileError::notRegularFileCode);
    const int current = ::fcntl(file.get(), F_GETFL);
    if (current >= 0) ::fcntl(file.get(), F_SETFL, current & ~O_NONBLOCK);
    return file;
}

std::string readSmallFile(const std::string& path, std::int64_t maximumBytes) {
    const UniqueFD file = openRegularFile(path, true);
    const std::size_t limit = maximumBytes < 0 ? 0 : static_cast<std::size_t>(maximumBytes);
    // The one extra byte tells a full file from one that is too large: with a maximum of 10, a
    // file of 10 bytes reads 10 and passes, one of 500 reads 11 and is refused. A negative maximum
    // counts as 0.
    std::string bytes(limit + 1, '\0');
    bytes.resize(readUpTo(file.get(), bytes.data(), limit + 1, path));
    if (bytes.size() > limit)
        throw AurenError::invalidInput(path + " is larger than " + std::to_string(maximumBytes) + " bytes.");
    return bytes;
}

std::string sha256(std::string_view bytes) { return SHA256::hex(bytes); }

std::string fileSHA256(const std::string& path, const std::function<bool()>& isCancelled) {
    const UniqueFD file = openRegularFile(path, true);
    SHA256 digest;
    std::vector<char> chunk(readingHashChunk);
    for (;;) {
        if (isCancelled()) throw CancellationError();
        const std::size_t got = readUpTo(file.get(), chunk.data(), chunk.size(), path);
        // Only an empty read ends the loop: 2.5 MiB are hashed as 1, 1 and 0.5 MiB, then a fourth
        // read finds nothing.
        if (got == 0) break;
        digest.update(chunk.data(), got);
    }
    return digest.hexDigest();
}

void atomicWrite(const FileSteps& files, std::string_view bytes, const std::string& path) {
    // The temporary file is in the target's own folder because a rename cannot cross file systems.
    const std::string temporary = folderOfFile(path) + "/.auren-manifest-" + newUUIDString() + ".tmp";
    const std::string shownTemporary = RawFilePath::system(temporary);
    {
        UniqueFD file(files.open(AT_FDCWD, shownTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!file) throw AurenError::io("Could not save reading metadata: " + systemReason(errno));
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t wrote = files.write(file.get(), bytes.data() + written, bytes.size() - written);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                // A write of 0 bytes sets no errno and would keep this loop going for ever, so it
                // is taken as an I/O error.
                const int error = wrote < 0 ? errno : EIO;
                file.reset();
                files.remove(AT_FDCWD, shownTemporary.c_str(), 0);
                throw AurenError::io("Could not save reading metadata: " + systemReason(error));
            }
            written += static_cast<std::size_t>(wrote);
        }
    }
    if (files.rename(AT_FDCWD, shownTemporary.c_str(), AT_FDCWD, RawFilePath::system(path).c_str(), 0) != 0) {
        // Kept before the removal, which may change errno.
        const int error = errno;
        files.remove(AT_FDCWD, shownTemporary.c_str(), 0);
        throw AurenError::io("Could not save reading metadata: " + systemReason(error));
    }
}

}  // namespace ReadingFileIO

}  // namespace auren
