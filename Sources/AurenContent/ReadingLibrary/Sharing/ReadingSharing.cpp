/*
 * Puts a copy of an open file under a chosen name into a private folder, laid out as root, then
 * process id and start time, then a fresh UUID, then the file. copyForSharing makes and checks
 * each of these levels and fills the file by the cheapest means that works: clone, range copy,
 * then plain reads and writes. sharingFolder writes the process into the folder name, and
 * sweepSharingFolders reads it back to remove the folders of processes that have ended.
 */
#include "AurenContent/ReadingLibrary/Sharing/ReadingSharing.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::ReadingLibrary {

namespace {

// The most that one range copy call is asked for, and the buffer size of the byte copy.
constexpr std::size_t sharingChunk = 1'048'576;

std::string sharingChild(const std::string& folder, std::string_view name) {
    return (folder == "/" ? std::string{} : folder) + "/" + std::string(name);
}

std::string sharingParent(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is returned.
std::string sharingLast(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The folder `name` in the open `parent` (AT_FDCWD: a path), opened without
// following a link and checked to be a real folder of this user, narrowed
// to 0700 when others could enter it. `shown` names it in errors.
UniqueFD sharingOwnFolder(const SystemEnv& env, int parent, const std::string& name, const std::string& shown) {
    // With these flags a symbolic link fails with ELOOP or ENOTDIR instead of being followed, and
    // a plain file with ENOTDIR; both are reported as not being a folder.
    UniqueFD folder(env.files.open(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!folder) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) throw AurenError::permissionDenied("The sharing folder " + shown + " is not a folder.");
        throw AurenError::io("Could not open the sharing folder " + shown + ": " + systemReason(error) + ".");
    }
    struct stat status {};
    // The checks and the mode change go through the descriptor, so they concern the folder that
    // was opened even if its name is given to something else meanwhile.
    if (::fstat(folder.get(), &status) != 0)
        throw AurenError::io("Could not open the sharing folder " + shown + ": " + systemReason(errno) + ".");
    if (!S_ISDIR(status.st_mode)) throw AurenError::permissionDenied("The sharing folder " + shown + " is not a folder.");
    if (status.st_uid != env.effectiveUser())
        throw AurenError::permissionDenied("The sharing folder " + shown + " belongs to another user.");
    // 077 covers the group and other bits: 0755 leaves 055 and is narrowed, 0700 leaves 0 and is
    // not touched.
    if ((status.st_mode & 077) != 0 && ::fchmod(folder.get(), 0700) != 0)
        throw AurenError::io("Could not make the sharing folder " + shown + " private: " + systemReason(errno) + ".");
    return folder;
}

// Makes the folder `name` in `parent` with mode 0700 unless it is there.
void sharingMakeFolder(const SystemEnv& env, int parent, const std::string& name, const std::string& shown) {
    if (env.files.makeFolder(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        throw AurenError::io("Could not make the sharing folder " + shown + ": " + systemReason(errno) + ".");
}

template <typename Number>
std::optional<Number> sharingDecimal(std::string_view text) {
    Number value{};
    // from_chars would accept a minus sign, so the first character must be a digit. "12x" fails
    // because text is left over, and a number too large for the type fails with an error code.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Whether the item is the folder of a process that still runs with the
// start its name records.
bool sharingLiveProcess(std::string_view name) {
    const std::size_t hyphen = name.find('-');
    if (hyphen == std::string_view::npos) return false;
    const auto pid = sharingDecimal<std::int32_t>(name.substr(0, hyphen));
    const auto start = sharingDecimal<std::int64_t>(name.substr(hyphen + 1));
    if (!pid || !start) return false;
    // The system reuses process ids, so the id alone proves nothing; "4321-987" is live just when
    // process 4321 runs now and its start is 987.
    const std::optional<std::int64_t> running = ReadingOutputReservation::processStart(*pid);
    return running && *running == *start;
}

// Errors that mean this kernel or these file systems cannot do a range copy, as opposed to a copy
// that went wrong.
bool sharingUnsupported(int error) {
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP;
}

// Reads the source from its start and writes it to `destination`, 1 MiB at a time.
void sharingByteCopy(const SystemEnv& env, const SharingCopy& request, int destination) {
    const auto failed = [&](int error) {
        return AurenError::io("Could not copy " + request.name + ": " + systemReason(error));
    };
    // The descriptor may have been read before, so its position is set back. This moves the offset
    // for whoever shares the descriptor; the range copy, which passes its own offsets, does not.
    if (::lseek(request.source, 0, SEEK_SET) < 0) throw failed(errno);
    std::vector<char> buffer(sharingChunk);
    for (;;) {
        const ssize_t count = ::read(request.source, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throw failed(errno);
        }
        if (count == 0) return;
        std::size_t written = 0;
        // write may take fewer bytes than offered, so the rest is offered again until the whole
        // chunk is out.
        while (written < static_cast<std::size_t>(count)) {
            const ssize_t step =
                env.files.write(destination, buffer.data() + written, static_cast<std::size_t>(count) - written);
            if (step < 0) {
                if (errno == EINTR) continue;
                throw failed(errno);
            }
            written += static_cast<std::size_t>(step);
        }
    }
}

// Fills the new, empty `destination` with the source's bytes.
void sharingFill(const SystemEnv& env, const SharingCopy& request, int destination) {
    // A clone shares the source's blocks and finishes at once where the file system supports it.
    // Any failure simply leads on to the range copy.
    if (request.steps.clone(destination, request.source) == 0) return;
    off_t in = 0;
    off_t out = 0;
    for (;;) {
        // The call advances in and out itself, so the loop has no sums to do. With full chunks a
        // file of 2500000 bytes goes as 1048576, 1048576 and 402848, and the next call returns 0
        // for the end.
        const ssize_t count = request.steps.copyRange(request.source, &in, destination, &out, sharingChunk);
        if (count > 0) continue;
        if (count == 0) return;
        const int error = errno;
        if (error == EINTR) continue;
        // The plain copy starts over from the first byte, so it is used while nothing has been
        // written yet; a later error is reported.
        if (out == 0 && sharingUnsupported(error)) return sharingByteCopy(env, request, destination);
        throw AurenError::io("Could not copy " + request.name + ": " + systemReason(error));
    }
}

// The name must be a single path component. A zero byte is refused because c_str() would end the
// name there and create a file with a shorter one.
bool sharingFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

int SharingCopySteps::systemClone(int destination, int source) { return ::ioctl(destination, FICLONE, source); }

ssize_t SharingCopySteps::systemCopyRange(int source, off_t* sourceOffset, int destination, off_t* destinationOffset,
                                          std::size_t count) {
    return ::copy_file_range(source, sourceOffset, destination, destinationOffset, count, 0);
}

std::string sharingRoot(const Environment& environment, const SystemEnv& env) {
    const std::string root = sharingChild(PrivateTemporaryFolder::ensure(environment, env).string(), sharingRootName);
    sharingMakeFolder(env, AT_FDCWD, RawFilePath::system(root), root);
    // Called for its checks and for narrowing the mode; the descriptor is dropped, as the caller
    // gets a path.
    sharingOwnFolder(env, AT_FDCWD, RawFilePath::system(root), root);
    return root;
}

// The name format must stay in step with sharingLiveProcess, which splits it at the first hyphen.
// Nothing is created here.
std::string sharingFolder(const std::string& root) {
    const std::int32_t pid = static_cast<std::int32_t>(::getpid());
    const std::int64_t start = ReadingOutputReservation::processStart(pid).value_or(0);
    return sharingChild(root, std::to_string(pid) + "-" + std::to_string(start));
}

void sweepSharingFolders(const SystemEnv& env, const std::string& root) {
    try {
        // Nothing is removed unless the root is a real folder of this user. A root that is missing
        // or fails the check ends the sweep quietly.
        sharingOwnFolder(env, AT_FDCWD, RawFilePath::system(root), root);
    } catch (const std::exception&) {
        return;
    }
    const std::optional<std::vector<std::string>> names = RawFilePath::names(root);
    if (!names) return;
    for (const std::string& name : *names) {
        // An item whose name does not parse counts as not live and is removed as well, so nothing
        // else should be kept in this folder.
        if (sharingLiveProcess(name)) continue;
        try {
            AtomicFile::removeTree({name}, RawFilePath::system(root), env);
        } catch (const std::exception&) {
        }
    }
}

std::string copyForSharing(const SystemEnv& env, const SharingCopy& request) {
    if (!sharingFileName(request.name))
        throw AurenError::invalidInput("Could not copy " + request.name + ": it is not a file name.");
    // The folder is taken apart again, its parent being the root and its last part the process
    // folder, so it must have the shape that sharingFolder returns. Missing levels are made anew
    // on each call.
    const std::string root = sharingParent(request.folder);
    const std::string process = sharingLast(request.folder);
    RawFilePath::makeFolders(env.files, sharingParent(root));
    sharingMakeFolder(env, AT_FDCWD, RawFilePath::system(root), root);
    const UniqueFD rootFolder = sharingOwnFolder(env, AT_FDCWD, RawFilePath::system(root), root);
    // Made and opened relative to the root's descriptor, so the new level lands in the folder that
    // was just checked.
    sharingMakeFolder(env, rootFolder.get(), process, request.folder);
    const UniqueFD processFolder = sharingOwnFolder(env, rootFolder.get(), process, request.folder);
    // A UUID folder for each copy lets two files of the same name be shared side by side while
    // both keep their names.
    const std::string copyName = newUUIDString();
    const std::string copyFolder = sharingChild(request.folder, copyName);
    // Unlike in sharingMakeFolder, an existing entry is an error here: the cleanup below removes
    // this folder whole and must not reach an older one.
    if (env.files.makeFolder(processFolder.get(), copyName.c_str(), 0700) != 0)
        throw AurenError::io("Could not make the sharing folder " + copyFolder + ": " + systemReason(errno) + ".");
    try {
        const UniqueFD folder(
            env.files.open(processFolder.get(), copyName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0));
        if (!folder) throw AurenError::io("Could not copy " + request.name + ": " + systemReason(errno));
        UniqueFD copy(env.files.open(folder.get(), request.name.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy) throw AurenError::io("Could not copy " + request.name + ": " + systemReason(errno));
        sharingFill(env, request, copy.get());
        // release gives up ownership so that the descriptor is closed once, here, where an error
        // can be seen; some file systems report a failed write only at close.
        if (::close(copy.release()) != 0)
            throw AurenError::io("Could not copy " + request.name + ": " + systemReason(errno));
    } catch (...) {
        // A failure of the cleanup is swallowed so that the caller receives the error that stopped
        // the copy.
        try {
            AtomicFile::removeTree({copyName}, RawFilePath::system(request.folder), env);
        } catch (const std::exception&) {
        }
        throw;
    }
    return sharingChild(copyFolder, request.name);
}

}  // namespace auren::ReadingLibrary
