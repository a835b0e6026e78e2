/*
 * Builds scoped, blocking locks out of flock. runLocked and lockInPrivateFolder both open the
 * folder first, hand its descriptor to lockExclusively, and keep the locked descriptor in a Held,
 * whose destructor calls unlock. They differ in how the folder is reached: runLocked walks it with
 * links followed, the other through the link-refusing chain of AtomicFile.
 */
#include "AurenStorage/Files/FileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::FileLock {

namespace {

// O_PATH asks for no read permission on the folders along the way, and such a descriptor is enough
// for openat and fstat.
constexpr int walkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

}  // namespace

std::optional<UniqueFD> openCreatingFolders(const std::filesystem::path& folder, const SystemEnv& env) {
    const auto components = AtomicFile::canonicalComponents(folder);
    // Everything up to the innermost session folder must exist already.
    std::size_t firstCreatable = 1;
    // Index 0 is "/" and is left out. For "/a/M.auren/x" the components number 4, so
    // firstCreatable becomes 4 and no folder of that path is made; without a session folder it
    // stays 1 and any missing one may be.
    for (std::size_t index = components.size(); index-- > 1;) {
        if (AtomicFile::isSessionFolderName(components[index])) {
            firstCreatable = components.size();
            break;
        }
    }
    UniqueFD current(::open("/", walkFlags));
    if (!current) return std::nullopt;
    for (std::size_t index = 1; index < components.size(); ++index) {
        const std::string& name = components[index];
        UniqueFD next(::openat(current.get(), name.c_str(), walkFlags));
        if (!next && errno == ENOENT && index >= firstCreatable) {
            bool made = false;
            if (auto created = AtomicFile::makeFolder(name, current.get(),
                                                      AtomicFile::pathFromComponents(components, index), 0777,
                                                      &made, env)) {
                next = std::move(*created);
            } else if (made || errno != EEXIST) {
                // Either the folder was made but could not be opened, or mkdirat failed for a
                // reason other than EEXIST. The caller reads errno for its message.
                return std::nullopt;
            } else {
                // Another process made the name between the openat and the mkdirat, so it is
                // opened as found. A dangling link also ends here: its second open fails again and
                // the walk gives up.
                next.reset(::openat(current.get(), name.c_str(), walkFlags));
            }
        }
        if (!next) return std::nullopt;
        current = std::move(next);
    }
    return current;
}

void requireOwnFolder(int folder, const std::string& subject, const SystemEnv& env) {
    struct stat status {};
    if (::fstat(folder, &status) != 0) {
        throw AurenError::io("Cannot open the " + subject + " lock: " + systemReason(errno) + ".");
    }
    if (status.st_uid == env.effectiveUser()) return;
    throw AurenError::permissionDenied("The " + subject + " folder belongs to another user (uid " +
                                       std::to_string(status.st_uid) +
                                       "); run the command as that user, so that its files stay theirs.");
}

void requireOwnFolder(const std::filesystem::path& folder, const std::string& subject, const SystemEnv& env) {
    const UniqueFD opened(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (opened) requireOwnFolder(opened.get(), subject, env);
}

UniqueFD lockExclusively(int folder, const std::string& name, const std::string& subject, const SystemEnv& env) {
    // The owner is checked before O_CREAT, so a refusal leaves no lock file behind in another
    // user's folder.
    requireOwnFolder(folder, subject, env);
    UniqueFD fd(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) throw AurenError::io("Cannot open the " + subject + " lock: " + systemReason(errno) + ".");
    while (env.files.lock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) throw AurenError::io("Cannot lock the " + subject + ": " + systemReason(errno) + ".");
    }
    return fd;
}

void unlock(UniqueFD fd, const SystemEnv& env) noexcept {
    if (!fd) return;
    // LOCK_UN ends the lock at once even where a forked child still holds a copy of the
    // descriptor; a close alone would leave it held until that copy closed too.
    if (env.files.lock(fd.get(), LOCK_UN) != 0) {
        AtomicFile::log().error("Cannot unlock a file lock: %{public}s", {systemReason(errno)});
    }
    fd.reset();
}

Held lockInPrivateFolder(const std::filesystem::path& folder, const std::string& name, const std::string& subject,
                         const SystemEnv& env) {
    AtomicFile::ensurePrivateDirectory(folder, env);
    auto opened = AtomicFile::openFolder(folder, false, env);
    // openFolder returns nothing when a folder is missing and throws on other failures, so the
    // reason is given as ENOENT instead of being read from an errno that later calls may have
    // changed.
    if (!opened) throw AurenError::io("Cannot open the " + subject + " lock: " + systemReason(ENOENT) + ".");
    UniqueFD lock = lockExclusively(opened->get(), name, subject, env);
    return Held(std::move(lock), env);
}

void runLocked(const std::filesystem::path& url, const std::function<void()>& body, const SystemEnv& env) {
    constexpr const char* subject = "corrections";
    const auto components = AtomicFile::canonicalComponents(url);
    // The components begin with "/", so fewer than 2 means the root or an empty path, which has no
    // file name to build the lock's name from.
    if (components.size() < 2) throw AurenError::invalidInput("Invalid file path.");
    const auto folderPath = AtomicFile::pathFromComponents(components, components.size() - 1);
    std::optional<UniqueFD> folder = openCreatingFolders(folderPath, env);
    if (!folder) throw AurenError::io("Cannot open the " + std::string(subject) + " lock: " + systemReason(errno) + ".");
    const Held lock(lockExclusively(folder->get(), components.back() + ".lock", subject, env), env);
    // The lock lives on its own descriptor, so the folder can be closed before a possibly long
    // body. If body throws, the destructor of lock still releases it.
    folder->reset();
    body();
}

}  // namespace auren::FileLock
