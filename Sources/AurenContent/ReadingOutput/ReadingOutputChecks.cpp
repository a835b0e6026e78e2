/*
 * Tests whether an output location can be used and throws an AurenError with a readable reason
 * when it cannot. `checkDestination` goes through the folder, the length of the file name, the
 * length of the path and an existing output, in that order; `checkFolder` also serves for other
 * folders. A folder is tried out by making, renaming and removing a small probe file, because
 * permission bits alone do not show what a volume allows.
 */
#include "AurenContent/ReadingOutput/ReadingOutputChecks.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren {

namespace {

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string outputFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string outputNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string probeFolderChild(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string{} : folder) + "/" + name;
}

// A folder that is not there: when the nearest folder above it that exists
// could not hold it (a file, a folder the user cannot write in), that is
// why, and the reading could not make it either.
[[noreturn]] void refuseMissingFolder(const std::string& folder, const std::string& role) {
    std::string above = folder;
    struct stat status {};
    // Climbs one level at a time: for "/a/b/c" with only "/a" there, it tries "/a/b" and stops at
    // "/a". Every path shortens to "/" or ".", so the loop ends.
    while (above != "/" && above != ".") {
        above = outputFolderOf(above);
        if (::stat(RawFilePath::system(above).c_str(), &status) == 0) break;
    }
    // Asked again because the loop can also end without a successful stat, or without running at
    // all when `folder` is "/" or ".".
    if (::stat(RawFilePath::system(above).c_str(), &status) == 0 && above != folder) {
        if (!S_ISDIR(status.st_mode)) {
            throw AurenError::invalidInput(role + " cannot be made, as " + above + " is not a folder: " + folder);
        }
        // Making an entry in a folder takes both write and search permission on it.
        if (::access(RawFilePath::system(above).c_str(), W_OK | X_OK) != 0) {
            throw AurenError::invalidInput(role + " cannot be made, as " + above + " is not writable (" +
                                           systemReason(errno) + "): " + folder);
        }
    }
    throw AurenError::invalidInput(role + " does not exist: " + folder);
}

}  // namespace

namespace ReadingOutput {

void checkFolder(const SystemEnv& env, const std::string& folder, const std::string& role, std::size_t names) {
    const FileSteps& files = env.files;
    struct stat status {};
    // stat follows links, so a link to a folder is accepted as a folder.
    if (::stat(RawFilePath::system(folder).c_str(), &status) != 0) refuseMissingFolder(folder, role);
    if (!S_ISDIR(status.st_mode)) throw AurenError::invalidInput(role + " is not a folder: " + folder);
    // Comes before the probe, whose own long name could fail on such a volume and be reported as a
    // folder that is not writable.
    checkNameLimit(folder, role, names);

    const std::string probe = probeFolderChild(folder, ".auren-probe-" + newUUIDString());
    // O_EXCL makes the call fail if the name is taken, so the probe never opens or empties a file
    // that was there.
    const int created = files.open(AT_FDCWD, RawFilePath::system(probe).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (created < 0) {
        throw AurenError::invalidInput(role + " is not writable: " + folder + " (" + systemReason(errno) + ")");
    }
    ::close(created);
    // A second new name, so that the rename does not land on an existing file.
    const std::string renamed = probeFolderChild(folder, ".auren-probe-" + newUUIDString());
    if (files.rename(AT_FDCWD, RawFilePath::system(probe).c_str(), AT_FDCWD, RawFilePath::system(renamed).c_str(), 0) != 0) {
        // Kept at once, since the removal on the next line can change errno and the message needs
        // the reason the rename failed.
        const int error = errno;
        const bool left = files.remove(AT_FDCWD, RawFilePath::system(probe).c_str(), 0) != 0;
        throw AurenError::invalidInput(role + " does not let files be renamed: " + folder + " (" + systemReason(error) +
                                       ")." + (left ? " A test file was left there: " + probe + "." : std::string{}));
    }
    // The cleanup is a test as well; when it fails, the message names the file so that the user
    // can delete it.
    if (files.remove(AT_FDCWD, RawFilePath::system(renamed).c_str(), 0) != 0) {
        throw AurenError::invalidInput(role + " does not let files be removed: " + folder + " (" + systemReason(errno) +
                                       "). A test file was left there: " + renamed + ".");
    }
}

void checkNameLimit(const std::string& folder, const std::string& role, std::size_t names) {
    const std::int64_t limit = nameLimit(folder);
    // Compared as signed numbers: a negative limit would turn into a huge one if converted to
    // size_t, and pass.
    if (limit < static_cast<std::int64_t>(names)) {
        throw AurenError::invalidInput(role + " is on a volume whose file names are limited to " + std::to_string(limit) +
                                       " bytes, too few for the reading's temporary files (" + std::to_string(names) +
                                       " bytes): " + folder);
    }
}

void checkPathLength(const std::string& output) {
    const std::size_t folderLength = outputFolderOf(output).size();
    const std::size_t nameLength = outputNameOf(output).size();
    const std::size_t join = joinNameLength();
    // The longest name, or pair of names, counted below the folder; the + 1 inside a pair is the
    // slash between them.
    const std::size_t longest = std::max({outputFolderNameLength(), nameLength, removalNameLength + 1 + nameLength,
                                          removalPrefixLength + join + 1 + join});
    // The + 1 is the slash after the folder. With a folder of 900 bytes, a longest part of 122
    // gives 1023 and passes, while 123 gives 1024 and is refused.
    if (folderLength + 1 + longest >= 1024)
        throw AurenError::invalidInput("Output path is too long (the limit is 1023 bytes): " + output);
}

void checkDestination(const SystemEnv& env, const std::string& output, bool allowExisting) {
    if (output.empty() || output.front() != '/') throw AurenError::invalidInput("Reading output must be a file path.");
    const std::string folder = outputFolderOf(output);
    // Goes first so that the name limit below is asked of a folder that was found to exist.
    checkFolder(env, folder, "Output folder", outputFolderNameLength());
    const std::string name = outputNameOf(output);
    if (!fits(name, nameLimit(folder)))
        throw AurenError::invalidInput("Output file name is too long for its volume: " + name);
    checkPathLength(output);
    // `exists` runs even when an existing output is allowed, so a path that cannot be examined is
    // refused in both cases.
    if (exists(output) && !allowExisting) throw AurenError::invalidInput("Reading output already exists: " + output);
}

bool exists(const std::string& path) {
    struct stat status {};
    // lstat looks at the final link itself, so a link that points nowhere still counts as
    // existing.
    if (::lstat(RawFilePath::system(path).c_str(), &status) == 0) return true;
    const int error = errno;
    // Only ENOENT is taken to mean that the name is free. Another error, such as EACCES, leaves
    // the question open and is thrown, not reported as false.
    if (error == ENOENT) return false;
    throw AurenError::io("Could not check " + path + ": " + systemReason(error));
}

}  // namespace ReadingOutput

}  // namespace auren
