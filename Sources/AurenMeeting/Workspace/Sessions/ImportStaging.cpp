/*
 * Builds an imported session in a locked folder inside the sessions folder and moves it out with a
 * rename once it is complete. `create` sweeps old leftovers, makes the folder, locks it and writes
 * its marker; `createSession` and `acquireLease` then work through the open descriptors. An import
 * ends with `publish`, which moves the session out, or `discard`, which removes the folder.
 * Because other processes may rename things meanwhile, names are compared with the open
 * descriptors by device and inode. The held lock tells another import's sweep that this one is
 * alive.
 */
#include "AurenMeeting/Workspace/Sessions/ImportStaging.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Session/AudioSource.hpp"
#include "AurenMeeting/Workspace/Sessions/ImportStagingCalls.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

namespace stagingfs = std::filesystem;
using Calls = ImportStagingCalls;

const Log& stagingLog() {
    static const Log log("recorder");
    return log;
}

constexpr long long stagingStaleSeconds = 3600;

// Whether `name` in the open `folder` is the open folder `fd` (device and
// inode; the name is not followed when it is a link).
bool stagingNames(int fd, const std::string& name, int folder) {
    struct stat open {};
    struct stat named {};
    // A failed status call counts as a mismatch, so a caller in doubt leaves the named entry
    // alone.
    if (::fstat(fd, &open) != 0) return false;
    if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

UniqueFD stagingOpenFolder(int parent, const char* name, bool followLink) {
    // With O_NOFOLLOW a link under `name` makes the open fail instead of leading to a folder
    // elsewhere. On failure errno still holds the reason, which callers put in their messages.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
    return UniqueFD(::openat(parent, name, flags));
}

bool stagingHasMarker(int folder) {
    // O_NONBLOCK keeps the open from hanging when a named pipe lies under the marker's name; the
    // regular-file check then turns it away.
    const UniqueFD file(::openat(folder, std::string(ImportStaging::markerName).c_str(),
                                 O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return false;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (status.st_size != static_cast<off_t>(ImportStaging::markerContents.size())) return false;
    // The marker text has to fit in this buffer: a longer one would be cut by the read and could
    // not match.
    char bytes[40] = {};
    const ssize_t count = ::read(file.get(), bytes, sizeof bytes);
    return count == static_cast<ssize_t>(ImportStaging::markerContents.size()) &&
           std::string_view(bytes, static_cast<std::size_t>(count)) == ImportStaging::markerContents;
}

// Writes the marker into the open `folder`; 0 or the error number.
int stagingWriteMarker(int folder, const Calls& calls) {
    const std::string name(ImportStaging::markerName);
    const UniqueFD file(calls.createFile(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                              0600));
    if (!file) return errno;
    const auto& bytes = ImportStaging::markerContents;
    const ssize_t written = calls.write(file.get(), bytes.data(), bytes.size());
    // A short write sets no errno, so EIO stands in for it. The partial marker is unlinked so that
    // the caller can still remove the folder as an empty one.
    if (written != static_cast<ssize_t>(bytes.size())) {
        const int error = written < 0 ? errno : EIO;
        calls.unlinkAt(folder, name.c_str(), 0);
        return error;
    }
    if (calls.sync(file.get()) != 0) {
        // Saved first, because the unlink may overwrite errno.
        const int error = errno;
        calls.unlinkAt(folder, name.c_str(), 0);
        return error;
    }
    return 0;
}

bool stagingIsEmptyFolder(int fd) {
    // `closedir` closes the descriptor its stream was given, so a duplicate is used and the
    // caller's `fd` stays open. The two share one read position, which is why the stream is
    // rewound before reading. When no stream can be opened the folder counts as not empty, and
    // `create` then leaves it where it is.
    const int duplicate = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) return false;
    DIR* stream = ::fdopendir(duplicate);
    if (stream == nullptr) {
        ::close(duplicate);
        return false;
    }
    ::rewinddir(stream);
    bool empty = true;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    ::closedir(stream);
    return empty;
}

void stagingRemoveIfEmpty(int fd, const std::string& name, int parent, const Calls& calls) {
    if (!stagingNames(fd, name, parent)) {
        stagingLog().error("Cannot remove an empty import folder: it is no longer where it was made");
        return;
    }
    // AT_REMOVEDIR fails on a folder that still holds something, so no contents are lost here.
    // Failures are only logged, since the caller already has its own result to report.
    if (calls.unlinkAt(parent, name.c_str(), AT_REMOVEDIR) != 0) {
        stagingLog().error("Cannot remove an empty import folder: %{public}s", {systemReason(errno)});
        return;
    }
    if (calls.sync(parent) != 0) {
        stagingLog().error("Cannot save the sessions folder after an import: %{public}s", {systemReason(errno)});
    }
}

// Moves `name` from the open folder `from` to `to`, never replacing an entry
// there. False with errno set when it did not move.
bool stagingRenameExclusive(const std::string& name, int from, int to, const Calls& calls) {
    if (calls.renameNoReplace(from, name.c_str(), to, name.c_str()) == 0) return true;
    // Only these errors mean that the exclusive rename is not supported. Others, such as EEXIST,
    // are final and go back to the caller in errno.
    if (errno != EINVAL && errno != EOPNOTSUPP && errno != ENOTSUP) return false;
    // No exclusive rename on this file system: look first, then rename (as
    // AtomicFile::renameWhereAbsent, through the staging's own rename).
    struct stat status {};
    // The target counts as free only when the look-up fails with ENOENT. Any other failure is
    // reported as EEXIST too, so an entry that cannot be examined is not overwritten.
    if (::fstatat(to, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
        errno = EEXIST;
        return false;
    }
    return calls.renameAt(from, name.c_str(), to, name.c_str()) == 0;
}

void stagingSyncBoth(int root, int folder, const Calls& calls) {
    // A rename changes both folders, so each is synced, and a failure on the first does not skip
    // the second. The move has already happened by then, so errors are only logged.
    for (const int fd : {root, folder}) {
        if (calls.sync(fd) != 0) {
            stagingLog().error("Cannot save the sessions folder after an import: %{public}s", {systemReason(errno)});
        }
    }
}

// The canonical ".import-<UPPER-CASE UUID>" names only.
bool stagingIsImportFolderName(const std::string& name) {
    if (name.rfind(ImportStaging::folderPrefix, 0) != 0) return false;
    const std::string rest = name.substr(ImportStaging::folderPrefix.size());
    // The parsed id is written out again and compared with the text, so any other spelling the
    // parser may accept is refused.
    const auto id = UUID::parse(rest);
    return id.has_value() && id->uuidString() == rest;
}

// Makes `root` and its missing parents, each new one 0700.
void stagingMakeRoot(const stagingfs::path& root, const Calls& calls) {
    std::vector<stagingfs::path> missing;
    // Climbs from `root` to the first folder that exists. With only /a present, /a/b/c collects
    // /a/b/c and then /a/b; the reverse loop below makes /a/b first.
    for (auto folder = root; !folder.empty(); folder = folder.parent_path()) {
        struct stat status {};
        if (::stat(folder.c_str(), &status) == 0) break;
        // Other errors end the climb without a message here; making a folder below, or opening the
        // root in `create`, then reports the trouble.
        if (errno != ENOENT) break;
        missing.push_back(folder);
        // The parent of "/" is "/" itself, so without this stop the loop would not end.
        if (folder == folder.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because another process may have made the same folder since the look
        // above.
        if (calls.makeFolder(AT_FDCWD, it->c_str(), 0700) != 0 && errno != EEXIST) {
            throw AurenError::io("Cannot create the sessions folder " + it->string() + ": " + systemReason(errno) +
                                 ".");
        }
    }
}

void stagingRemoveStale(int folder, const std::string& name, int root, const stagingfs::path& rootURL,
                        const SystemEnv& env) {
    // Exceptions end here as log lines, so a leftover that cannot be removed does not stop the new
    // import whose `create` started the sweep.
    try {
        if (!AtomicFile::removeOpenFolder(folder, name, root, rootURL,
                                          {std::string(ImportStaging::lockName),
                                           std::string(ImportStaging::markerName)},
                                          env)) {
            stagingLog().notice("An emptied import folder had been moved; it was left where it is");
        }
        stagingLog().notice("Removed an import that did not finish");
    } catch (const std::exception& error) {
        stagingLog().error("Cannot remove an import that did not finish: %{private}s", {error.what()});
    }
}

void stagingSweepEntry(const std::string& name, int root, const stagingfs::path& rootURL, Date now,
                       const Calls& calls) {
    if (!stagingIsImportFolderName(name)) return;
    const UniqueFD folder = stagingOpenFolder(root, name.c_str(), false);
    if (!folder) return;
    struct stat status {};
    // The name alone is not enough: without a valid marker the folder is left untouched.
    if (::fstat(folder.get(), &status) != 0 || !S_ISDIR(status.st_mode) || !stagingHasMarker(folder.get())) return;
    // Once taken, the lock is held until this function returns, so it covers the removal as well.
    const UniqueFD lock(::openat(folder.get(), std::string(ImportStaging::lockName).c_str(),
                                 O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (lock) {
        if (calls.lock(lock.get(), LOCK_EX | LOCK_NB) != 0) return;  // a live import
    } else if (errno != ENOENT) {
        return;
    }
    // Read again now that the lock is held: the import that owned it may have removed the marker
    // or changed the folder after the first look.
    if (::fstat(folder.get(), &status) != 0 || !stagingHasMarker(folder.get())) return;
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
    // The age comes from the folder's own modification time and must exceed the limit: 3600
    // seconds stays, 3601 is removed. A time in the future gives a negative age and stays.
    if (seconds - static_cast<long long>(status.st_mtim.tv_sec) <= stagingStaleSeconds) return;
    stagingRemoveStale(folder.get(), name, root, rootURL, calls.env);
}

}  // namespace

ImportStaging::ImportStaging(stagingfs::path root, std::string name, UniqueFD rootFD, UniqueFD folderFD,
                             UniqueFD lockFD, ImportStagingCalls calls)
    : calls_(std::move(calls)),
      root_(std::move(root)),
      name_(std::move(name)),
      rootFD_(std::move(rootFD)),
      folderFD_(std::move(folderFD)),
      lock_(std::move(lockFD)) {}

// Only lets go of the pin and the lock. A folder that was neither published nor discarded stays on
// disk until a later sweep finds it stale.
ImportStaging::~ImportStaging() { releaseHeld(); }

std::unique_ptr<ImportStaging> ImportStaging::create(const stagingfs::path& root, const ImportStagingCalls& calls) {
    // The root has to exist before the sweep, which gives up when it cannot resolve the path.
    stagingMakeRoot(root, calls);
    sweep(root, calls.wallNow(), calls);
    const std::string name = std::string(folderPrefix) + newUUIDString();
    UniqueFD rootFD(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFD) throw AurenError::io("Cannot open the sessions folder: " + systemReason(errno) + ".");
    // Making a folder fails when the name is taken, so success means this call made a new one.
    if (calls.makeFolder(rootFD.get(), name.c_str(), 0700) != 0) {
        throw AurenError::io("Cannot create the import folder: " + systemReason(errno) + ".");
    }
    UniqueFD folder = stagingOpenFolder(rootFD.get(), name.c_str(), false);
    if (!folder) throw AurenError::io("Cannot lock the import folder: " + systemReason(errno) + ".");
    const std::string lockFile(lockName);
    UniqueFD lock;
    int error = 0;
    bool lockMade = false;
    // The folder was just made, so one with contents was put in its place before it was opened.
    // ENOTEMPTY marks that case, and the cleanup below then leaves the folder alone.
    if (!stagingIsEmptyFolder(folder.get())) {
        error = ENOTEMPTY;
    } else {
        // The lock file is made and locked before the marker is written, so a sweep that sees a
        // valid marker also meets a held lock. O_EXCL refuses a file that is already there.
        lock.reset(calls.createFile(folder.get(), lockFile.c_str(),
                                         O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!lock) {
            error = errno;
        } else {
            lockMade = true;
            if (calls.lock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
                error = errno;
            } else {
                error = stagingWriteMarker(folder.get(), calls);
            }
        }
    }
    if (error != 0) {
        lock.reset();
        if (error != ENOTEMPTY) {
            // The lock file has to go first, or the folder would not be empty and could not be
            // removed. `lockMade` is set only when this call created the file.
            if (lockMade) calls.unlinkAt(folder.get(), lockFile.c_str(), 0);
            stagingRemoveIfEmpty(folder.get(), name, rootFD.get(), calls);
        }
        throw AurenError::io("Cannot lock the import folder: " + systemReason(error) + ".");
    }
    return std::unique_ptr<ImportStaging>(
        new ImportStaging(root, name, std::move(rootFD), std::move(folder), std::move(lock), calls));
}

// Put together from names only, so it is right just as long as neither folder has been moved.
// Callers here pass it along with the open descriptor.
stagingfs::path ImportStaging::sessionURL() const { return root_ / name_ / sessionName_.value_or(""); }

std::shared_ptr<SessionArchive> ImportStaging::createSession(const std::string& name, const std::string& locale,
                                                             SpeechBackend backend) {
    const std::string folderName = SessionPaths::folderName(newUUIDString());
    if (calls_.makeFolder(folderFD_.get(), folderName.c_str(), 0700) != 0) {
        throw AurenError::io("Cannot create the session folder: " + systemReason(errno) + ".");
    }
    UniqueFD session = stagingOpenFolder(folderFD_.get(), folderName.c_str(), false);
    if (!session) {
        const int error = errno;
        calls_.unlinkAt(folderFD_.get(), folderName.c_str(), AT_REMOVEDIR);
        throw AurenError::io("Cannot open the session folder: " + systemReason(error) + ".");
    }
    // Set before the checks that follow, so that after a failure in them `discard` can still tell
    // whether the session folder was moved away.
    sessionFD_ = std::move(session);
    sessionName_ = folderName;
    if (!stagingIsEmptyFolder(sessionFD_.get())) {
        throw AurenError::io("The folder for the new session was replaced while it was being made.");
    }
    // Makes the new folder's entry durable before the archive is created in it.
    if (calls_.sync(folderFD_.get()) != 0) {
        throw AurenError::io("Cannot save the import folder: " + systemReason(errno) + ".");
    }
    // The pin lasts until `publish` succeeds or `releaseHeld` runs.
    pin_.emplace(AtomicFile::pinSessionFolder(sessionFD_.get(), sessionURL()));
    return SessionArchive::create(sessionFD_.get(), sessionURL(),
                                  SessionArchive::NewSession{.name = name,
                                                             .source = AudioSource::microphone,
                                                             .locale = locale,
                                                             .backend = backend,
                                                             .env = calls_.env});
}

std::shared_ptr<ProcessingLease> ImportStaging::acquireLease() {
    // `createSession` has to come first, as it sets both the descriptor and the name.
    if (!sessionFD_ || !sessionName_) throw AurenError::invalidInput("The import has no session to lock yet.");
    return SessionArchive::acquireProcessingLease(sessionFD_.get(), sessionURL(), std::chrono::nanoseconds(0),
                                                  calls_.env);
}

stagingfs::path ImportStaging::publish(const std::string& sessionFolderName) {
    // The given name must be the one `createSession` chose and must still lead to the folder it
    // opened. When no session was made through `createSession`, there is no descriptor to compare
    // and the check is skipped.
    if (sessionFD_ && (!sessionName_ || *sessionName_ != sessionFolderName ||
                       !stagingNames(sessionFD_.get(), sessionFolderName, folderFD_.get()))) {
        throw AurenError::io("The imported session was moved or replaced in its import folder, so it was not published.");
    }
    if (!stagingRenameExclusive(sessionFolderName, folderFD_.get(), rootFD_.get(), calls_)) {
        throw AurenError::io("Cannot move the imported session into the sessions folder: " + systemReason(errno) +
                             ".");
    }
    // The name could have been given to another folder between the check above and the rename, so
    // what arrived is compared with the open descriptor once more.
    const bool confirmed = !sessionFD_ || stagingNames(sessionFD_.get(), sessionFolderName, rootFD_.get());
    if (!confirmed) {
        std::string detail;
        // The wrong folder goes back under the same no-replace rule. If that fails, the message
        // says where it was left, so the user does not take it for the imported session.
        if (stagingRenameExclusive(sessionFolderName, rootFD_.get(), folderFD_.get(), calls_)) {
            stagingSyncBoth(rootFD_.get(), folderFD_.get(), calls_);
        } else {
            detail = " The folder moved into the sessions folder in its place, " + (root_ / sessionFolderName).string() +
                     ", could not be moved back (" + systemReason(errno) + "); it is not the imported session.";
        }
        throw AurenError::io(
            "The imported session was replaced in its import folder just before it was published, so it was not "
            "published." +
            detail);
    }
    // Set as soon as the move is confirmed and before the cleanup, so a later `discard` removes
    // nothing, even when this method still throws below.
    published_ = true;
    if (pin_) pin_->release();
    pin_.reset();
    stagingSyncBoth(rootFD_.get(), folderFD_.get(), calls_);
    // The marker goes before the lock file: once it is gone a sweep passes the folder by, so it
    // does not matter that the lock file disappears next. Both must be gone before the folder can
    // be removed as empty.
    calls_.unlinkAt(folderFD_.get(), std::string(markerName).c_str(), 0);
    calls_.unlinkAt(folderFD_.get(), std::string(lockName).c_str(), 0);
    if (lock_) {
        calls_.lock(lock_.get(), LOCK_UN);
        lock_.reset();
    }
    stagingRemoveIfEmpty(folderFD_.get(), name_, rootFD_.get(), calls_);
    // The session went into the root that `create` opened. If that folder has since been moved or
    // replaced, the usual path would not lead to the session, so the user is told where to look
    // instead.
    if (rootStillNamed()) return root_ / sessionFolderName;
    const auto moved = currentPath(rootFD_.get());
    const std::string where = moved ? "It is now in " + (*moved / sessionFolderName).string() + "."
                                    : "Look for " + sessionFolderName + " where " + root_.string() + " was.";
    throw AurenError::io("The session was imported as " + sessionFolderName + ", but the sessions folder " +
                         root_.string() + " was moved or replaced during the import, so the session is not in it. " +
                         where);
}

std::optional<std::string> ImportStaging::discard() {
    // After a publish or an earlier discard there is nothing left to remove, so repeated calls
    // only release what is held.
    if (published_ || discarded_) {
        releaseHeld();
        return std::nullopt;
    }
    // Set before the removal, so a removal that fails is not tried again by a second call.
    discarded_ = true;
    // Has to be asked before the removal: afterwards the session's name is gone from the import
    // folder, and a session that was properly removed would look like one moved away.
    std::optional<std::string> note = straySessionNote();
    try {
        if (!AtomicFile::removeOpenFolder(folderFD_.get(), name_, rootFD_.get(), root_,
                                          {std::string(lockName), std::string(markerName)}, calls_.env)) {
            stagingLog().notice("An emptied import folder had been moved; it was left where it is");
        }
    } catch (const std::exception& error) {
        stagingLog().error("Cannot remove an import folder: %{private}s", {error.what()});
        std::string text = "Its partial files in " + (root_ / name_).string() + " could not be removed (" +
                           error.what() + "). They are not a session; delete that folder, or the next import removes it.";
        // Both notes can apply at once; the one about the moved session follows the one about the
        // partial files.
        if (note) text += " " + *note;
        note = text;
    }
    // The lock is kept until the removal is over, so another import's sweep does not work on the
    // same folder meanwhile.
    releaseHeld();
    return note;
}

// May be called repeatedly, because the pin and the lock are both reset after release.
void ImportStaging::releaseHeld() {
    if (pin_) pin_->release();
    pin_.reset();
    if (lock_) {
        // Unlocking explicitly frees the lock at once, even if a forked child still holds a copy
        // of the descriptor; closing alone would leave it held until that copy closed.
        calls_.lock(lock_.get(), LOCK_UN);
        lock_.reset();
    }
}

std::optional<std::string> ImportStaging::straySessionNote() const {
    // There is nothing to tell when no session was made or when its name still leads to the open
    // folder.
    if (!sessionFD_ || !sessionName_ || stagingNames(sessionFD_.get(), *sessionName_, folderFD_.get())) {
        return std::nullopt;
    }
    if (const auto path = currentPath(sessionFD_.get())) {
        return "Its session folder was moved out of the import folder while it was being imported, to " +
               path->string() + ", and was left there; it is not a finished session, so delete it.";
    }
    return std::string(
        "Its session folder was moved out of the import folder while it was being imported and could not be found "
        "to remove.");
}

bool ImportStaging::rootStillNamed() const {
    struct stat open {};
    struct stat named {};
    // `stat` follows links, as the open in `create` does, so a root that is itself a link still
    // matches.
    if (::fstat(rootFD_.get(), &open) != 0 || ::stat(root_.c_str(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::optional<stagingfs::path> ImportStaging::currentPath(int fd) {
    // On Linux this link gives the path the kernel now knows for an open descriptor, even after
    // the folder was renamed.
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::vector<char> buffer(4096);
    const ssize_t count = ::readlink(link.c_str(), buffer.data(), buffer.size());
    // `readlink` cuts a long path without an error, so a completely filled buffer is treated as a
    // failure.
    if (count <= 0 || static_cast<std::size_t>(count) >= buffer.size()) return std::nullopt;
    const std::string text(buffer.data(), static_cast<std::size_t>(count));
    constexpr std::string_view deleted = " (deleted)";
    if (text.empty() || text.front() != '/') return std::nullopt;
    // The kernel adds this ending to the path of a removed entry. A living folder whose name
    // really ends so is refused too, and callers then use their wording for an unknown place.
    if (text.size() >= deleted.size() && text.compare(text.size() - deleted.size(), deleted.size(), deleted) == 0) {
        return std::nullopt;
    }
    const stagingfs::path path(text);
    const std::string last = path.filename().string();
    if (last.empty()) return std::nullopt;
    const UniqueFD parent(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The text may be out of date by now, so the path is returned only if its last name, looked up
    // in its parent, is still the open folder.
    if (!parent || !stagingNames(fd, last, parent.get())) return std::nullopt;
    return path;
}

void ImportStaging::sweep(const stagingfs::path& root, Date now, const ImportStagingCalls& calls) {
    std::error_code error;
    // The listing and the open below both use this resolved path. Any failure ends the sweep
    // quietly, since clearing leftovers is not needed for the new import.
    const stagingfs::path resolved = stagingfs::canonical(root, error);
    if (error) return;
    // All names are collected before any entry is handled, so folders are not removed while the
    // iterator is still reading their parent.
    std::vector<std::string> names;
    for (stagingfs::directory_iterator it(resolved, error), end; !error && it != end; it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    if (error) return;
    const UniqueFD rootFD(::open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFD) return;
    for (const auto& name : names) stagingSweepEntry(name, rootFD.get(), resolved, now, calls);
}

}  // namespace auren
