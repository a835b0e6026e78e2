/*
 * Opens or creates a lock file, checks it, takes a non-blocking exclusive flock on it and hands
 * the open descriptor to an object that unlocks it on destruction. The directory form of acquire
 * only works out the file name, the parent folder and the busy message, then calls the general
 * form. What is held is the flock on the open descriptor, not the file's existence, so a lock file
 * left by an earlier run blocks nobody.
 */
#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenContent/ReadingPaths/ReadingPathIdentity.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace {

// "/a/b" gives "/a", "/b" gives "/" and a bare "b" gives ".".
std::string readingLockParent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ReadingDirectoryLock::key(const std::string& directory) {
    return ReadingFileIO::sha256(
        ReadingPathIdentity::key(RawFilePath::standardized(directory), ReadingPathIdentity::Rule::collision));
}

std::unique_ptr<ReadingDirectoryLock> ReadingDirectoryLock::acquire(const SystemEnv& env, const std::string& directory) {
    const std::string name = ".auren-reading-" + key(directory) + ".lock";
    const std::string standard = RawFilePath::standardized(directory);
    const std::optional<std::string> real = RawFilePath::shownRealPath(standard);
    const std::string resolved = real ? *real : RawFilePath::resolvingFolder(standard);
    return acquire(env, name, readingLockParent(resolved), "Reading directory is already being rendered: " + directory);
}

std::unique_ptr<ReadingDirectoryLock> ReadingDirectoryLock::acquire(const SystemEnv& env, const std::string& name,
                                                                    const std::string& folder, const std::string& busy) {
    const FileSteps& files = env.files;
    // The root folder joins as an empty string, so the path starts with one slash and not two.
    const std::string path = (folder == "/" ? std::string{} : folder) + "/" + name;
    UniqueFD file(files.open(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    // A file that already exists is the normal case after the first reading; O_NOFOLLOW refuses a
    // symbolic link in its place.
    if (!file && errno == EEXIST) file = UniqueFD(files.open(AT_FDCWD, path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!file) throw AurenError::io("Could not open reading lock: " + systemReason(errno));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || status.st_uid != ::getuid() || !S_ISREG(status.st_mode))
        throw AurenError::io("Reading lock is not a regular file owned by this user.");
    const auto& lockCall = ReadingOverrides::current().lockCall;
    const int locked = lockCall ? lockCall(path, file.get()) : files.lock(file.get(), LOCK_EX | LOCK_NB);
    if (locked != 0) {
        // errno is saved first, because building the message may change it.
        const int error = errno;
        if (error == EWOULDBLOCK) throw AurenError::unavailable(busy);
        throw AurenError::io("Could not acquire reading lock: " + systemReason(error));
    }
    return std::make_unique<ReadingDirectoryLock>(files, file.release());
}

ReadingDirectoryLock::ReadingDirectoryLock(FileSteps files, int descriptor)
    : files_(std::move(files)), descriptor_(descriptor) {}

ReadingDirectoryLock::~ReadingDirectoryLock() {
    // An flock belongs to the open file description, so a copy of the descriptor in a forked child
    // would keep it alive after a mere close; LOCK_UN ends it for all copies.
    files_.lock(descriptor_, LOCK_UN);
    ::close(descriptor_);
}

}  // namespace auren
