/*
 * Fills one model file in order through a single descriptor, whose own position is the only record
 * of where the next byte goes. Cutting sets that position, appending reads it and moves it on, and
 * asking for the length leaves it alone. A resumed file therefore has to be cut to its good length
 * before the first append.
 */
#include "AurenStorage/Models/DownloadFile.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

DownloadFile DownloadFile::open(const std::filesystem::path& folder, std::string_view relativePath,
                                const SystemEnv& env) {
    auto opened = BeneathFolder::open(folder, relativePath, true, env);
    if (!opened) throw AurenError::io("Cannot create " + std::string(relativePath) + ".");
    return DownloadFile(std::move(*opened), env);
}

std::int64_t DownloadFile::length() const {
    struct stat status {};
    if (::fstat(fd(), &status) != 0) throw AurenError::io("Cannot read " + name() + ": " + systemReason(errno) + ".");
    return static_cast<std::int64_t>(status.st_size);
}

void DownloadFile::cut(std::int64_t length) {
    // ftruncate doesn't move the position, so without the seek the next append would write at the
    // old place and could leave a gap.
    if (::ftruncate(fd(), static_cast<off_t>(length)) != 0 || ::lseek(fd(), static_cast<off_t>(length), SEEK_SET) < 0) {
        throw AurenError::io("Cannot write " + name() + ": " + systemReason(errno) + ".");
    }
}

void DownloadFile::append(std::string_view bytes) {
    const off_t start = ::lseek(fd(), 0, SEEK_CUR);
    if (start < 0) throw AurenError::io("Cannot write " + name() + ": " + systemReason(errno) + ".");
    try {
        AtomicFile::writeAll(bytes, fd(), std::nullopt, env_);
    } catch (const AurenError&) {
        // Taken before the cut below, whose calls can change errno; EIO stands in when errno is 0.
        const int error = errno != 0 ? errno : EIO;
        // Best effort: a file that cannot be cut keeps bytes past the prefix
        // known good, which the pin's check refuses later.
        if (::ftruncate(fd(), start) == 0) ::lseek(fd(), start, SEEK_SET);
        throw AurenError::io("Cannot write " + name() + ": " + systemReason(error) + ".");
    }
}

void DownloadFile::flush() {
    if (!AtomicFile::flushFile(fd(), name(), env_)) {
        throw AurenError::io("Cannot save " + name() + ": " + systemReason(errno) + ".");
    }
    AtomicFile::syncFolder(target_.folder.get(), target_.folderURL, env_);
}

}  // namespace auren
