/*
 * Takes a snapshot of a regular file for later comparison: the identity lookup settles whether
 * there is one, then lstat adds size and modification time.
 */
#include "AurenContent/ReadingLibrary/ReadingFileVersion.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::ReadingLibrary {

std::optional<FileVersion> FileVersion::of(const std::string& path) {
    const std::string system = RawFilePath::system(path);
    const std::optional<ExclusivePublisher::FileIdentity> identity = ExclusivePublisher::FileIdentity::lookup(system);
    if (!identity) return std::nullopt;
    struct stat status {};
    // The file may vanish between the two looks; ENOENT then counts as no file, just as above, and
    // other errors throw.
    if (::lstat(system.c_str(), &status) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw AurenError::io("Could not check " + path + ": " + systemReason(errno));
    }
    return FileVersion{*identity, static_cast<std::int64_t>(status.st_size), static_cast<std::int64_t>(status.st_mtim.tv_sec),
                       static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
}

}  // namespace auren::ReadingLibrary
