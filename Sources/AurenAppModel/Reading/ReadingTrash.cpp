/*
 * Picks a trash folder by comparing the device of the file with that of the home trash, then hands
 * the move to Trash::moveInto. On a match the full original path is recorded. Otherwise the
 * volume's trash is used, with a path relative to the volume's top where there is one.
 */
#include "AurenAppModel/Reading/ReadingTrash.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/Trash.hpp"

namespace auren::ReadingTrash {

namespace {

namespace fs = std::filesystem;

// The device of `path`, or of its nearest folder that exists.
dev_t readingTrashDevice(fs::path path, const std::string& name) {
    struct stat status {};
    // The trash may not exist yet, so this climbs to the nearest folder stat can reach; a path
    // equal to its own parent ends the climb.
    while (::stat(path.c_str(), &status) != 0) {
        if (path == path.parent_path()) {
            throw AurenError::io("Cannot move " + name + " to the Trash: " + std::strerror(errno) + ".");
        }
        path = path.parent_path();
    }
    return status.st_dev;
}

}  // namespace

void move(const std::string& file, const std::string& original, const Environment& environment,
          const SystemEnv& env) {
    const std::string name = fs::path(original).filename().string();
    struct stat entry {};
    // lstat looks at a symbolic link itself, not at its target.
    if (::lstat(file.c_str(), &entry) != 0) {
        throw AurenError::io("Cannot move " + name + " to the Trash: " + std::strerror(errno) + ".");
    }
    const fs::path home = Trash::homeTrash(environment);
    if (readingTrashDevice(home, name) == entry.st_dev) {
        AtomicFile::ensurePrivateDirectory(home.parent_path(), env);
        Trash::moveInto(file, home, original, env.wallNow(), env);
        return;
    }
    const fs::path top = Trash::topDirectory(fs::path(file).parent_path());
    const fs::path trash = Trash::volumeTrash(top, env.effectiveUser(), env);
    const fs::path relative = fs::path(original).lexically_relative(top);
    // With top /media/disk, /media/disk/a/b.wav is recorded as a/b.wav; a path outside the volume
    // stays as given.
    const std::string recorded = relative.empty() || relative.string().starts_with("..") ? original : relative.string();
    Trash::moveInto(file, trash, recorded, env.wallNow(), env);
}

}  // namespace auren::ReadingTrash
