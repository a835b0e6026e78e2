/*
 * Reads regular files through descriptors, and deletes a file only after checking that it is the
 * one examined. Opening goes through the parent folder's descriptor and records the file's status,
 * whose size and identity the later steps rely on. A removal moves the entry into a fresh private
 * folder, compares identities there, and then unlinks it or tries to put it back. That folder's
 * name carries the expected identity, so a removal cut short can be finished by a later scan once
 * the folder is old enough. A missing file reads as nothing rather than as an error.
 */
#include "AurenStorage/Files/AtomicFileReading.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SessionFolderReading.hpp"
#include "AurenStorage/Files/SystemError.hpp"

namespace auren::AtomicFile {

namespace {

constexpr std::size_t readPiece = 65536;
constexpr std::string_view removalPrefix = ".auren-remove-";


// A verified open file whose parent folder is still open, so that a later removal acts in the very
// folder the file was opened from; `status` comes from the descriptor and supplies the expected
// identity.
struct CheckedFile {
    OpenParent parent;
    UniqueFD fd;
    struct stat status {};
};

// The regular file `name` in `folder`, not following a link; nothing when it does not exist.
std::optional<UniqueFD> openCheckedAt(int folder, const std::string& name, struct stat& status) {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the fstat below then
    // refuses it. The type is checked on the descriptor rather than the name, so the entry cannot
    // be swapped between check and use.
    UniqueFD fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP) throw AurenError::invalidInput(name + " is a symbolic link; Murmel reads only regular files.");
        throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    }
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw AurenError::invalidInput(name + " is not a regular file.");
    }
    return fd;
}

std::optional<CheckedFile> openChecked(const std::filesystem::path& url, const SystemEnv& env) {
    if (url.empty()) throw AurenError::invalidInput("File path must be a file URL.");
    auto parent = openParentIfPresent(url, env);
    if (!parent) return std::nullopt;
    struct stat status {};
    auto fd = openCheckedAt(parent->fd.get(), parent->name, status);
    if (!fd) return std::nullopt;
    return CheckedFile{std::move(*parent), std::move(*fd), status};
}

std::string readAll(int fd, std::int64_t size, const std::string& name, std::int64_t maxBytes, const SystemEnv& env) {
    const auto tooLarge = [&] { return AurenError::invalidInput(name + " is larger than Murmel expects."); };
    // Checked before anything is reserved, so an oversized file costs no memory; exactly
    // `maxBytes` is accepted.
    if (maxBytes < size) throw tooLarge();
    std::string data;
    if (const int refused = hooksOf(env).failCall ? failedCall("read " + name, env) : 0; refused != 0) {
        throw AurenError::io("Cannot read " + name + ": " + systemReason(refused) + ".");
    }
    data.reserve(static_cast<std::size_t>(size));
    char buffer[readPiece];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
        }
        if (count == 0) break;
        data.append(buffer, static_cast<std::size_t>(count));
        // With `maxBytes` 100, a file of 80 bytes at open that has since grown to 150 passes the
        // first check and is refused here.
        if (static_cast<std::int64_t>(data.size()) > maxBytes) throw tooLarge();  // it grew while being read
    }
    return data;
}

bool sameIdentity(const struct stat& a, const struct stat& b) { return FileIdentity(a) == FileIdentity(b); }

// The mask rejects any group or other permission: 0700 passes, while 0750 leaves 050 and fails.
bool isPrivateFolderOfOurs(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 077) == 0;
}

void callHandOff(HandOffRemovalStage stage, const std::filesystem::path& folder, const SystemEnv& env) {
    if (const auto& hook = hooksOf(env).handOffRemovalHook) hook(stage, folder);
}

// Accepts only a complete unsigned number: from_chars fails on empty text, a sign or a value
// beyond 64 bits, and the end check refuses trailing characters, so "12a" gives nothing.
std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void removeStrandedRemovalFolder(const std::string& name, int dirfd, const std::filesystem::path& dirURL,
                                 const FileIdentity& expected, Date cutoff, const SystemEnv& env) {
    UniqueFD folder(::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return;
    struct stat status {};
    if (::fstat(folder.get(), &status) != 0 || !isPrivateFolderOfOurs(status)) return;
    // A younger folder may belong to a removal in progress.
    if (!(dateFromUnixSeconds(status.st_mtim.tv_sec) < cutoff)) return;
    const std::filesystem::path folderURL = dirURL / name;
    struct stat file {};
    // A file with another identity may be a replacement that could not be put back, so it is not
    // deleted; its presence also keeps the folder from being removed below.
    if (::fstatat(folder.get(), "file", &file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(file.st_mode) &&
        FileIdentity(file) == expected) {
        if (!unlinkEntry(folder.get(), "file", 0, &folderURL, env)) {
            log().error("Cannot finish an interrupted delete in %{public}s: %{public}s",
                        {UTF8::replacingInvalidBytes(name), systemReason(errno)});
            return;
        }
        log().info("Finished an interrupted delete in %{public}s", {UTF8::replacingInvalidBytes(name)});
    }
    // Removed only while the name still refers to this very folder; a folder
    // still holding anything stays.
    struct stat byName {};
    if (::fstatat(dirfd, name.c_str(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && sameIdentity(byName, status)) {
        unlinkEntry(dirfd, name, AT_REMOVEDIR, &dirURL, env);
    }
}

// The verified removal of `name` in `dirfd` (at `folder`), expected to have
// `expected`'s identity.
bool removeIfSame(const std::string& name, int dirfd, const struct stat& expected,
                  const std::filesystem::path& folder, const SystemEnv& env) {
    // The identity goes into the name before the file moves, so that a crash after the move leaves
    // enough to finish the removal.
    const std::string removalName = removalFolderName(FileIdentity(expected));
    std::optional<UniqueFD> made = makeFolder(removalName, dirfd, folder, 0700, nullptr, env);
    if (!made) {
        log().error("Cannot delete a file: cannot make a folder beside it: %{public}s", {systemReason(errno)});
        return false;
    }
    UniqueFD removal = std::move(*made);
    struct stat status {};
    if (::fstat(removal.get(), &status) != 0 || !isPrivateFolderOfOurs(status)) {
        log().error("Cannot delete a file: the folder made beside it was replaced; the file was left in place");
        return false;
    }
    const std::filesystem::path removalURL = folder / removalName;
    const auto removeRemovalFolder = [&] {
        removal.reset();
        unlinkEntry(dirfd, removalName, AT_REMOVEDIR, &folder, env);  // fails while anything is inside
    };

    callHandOff(HandOffRemovalStage::beforeMove, folder, env);
    // Moved through the removal folder's own descriptor: swapping its name
    // cannot redirect the file.
    if (const int error = renameEntry(dirfd, name, folder, removal.get(), "file", removalURL, false, name, env);
        error != 0) {
        // ENOENT means the file had already gone: no error is logged, but the result is still
        // false.
        if (error != ENOENT) log().error("Cannot delete a file: cannot move it aside: %{public}s", {systemReason(error)});
        removeRemovalFolder();
        return false;
    }
    struct stat moved {};
    // Compared after the move, because the name could have come to refer to another entry since
    // `expected` was taken; inside the private folder the entry is no longer reached through that
    // name.
    if (::fstatat(removal.get(), "file", &moved, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(moved.st_mode) ||
        !sameIdentity(moved, expected)) {
        log().error("A file was replaced before it could be deleted; the replacement was left in place");
        // Exclusive, so an entry created under the name meanwhile is not overwritten. In that case
        // the moved entry stays in the removal folder, whose name the log gives.
        if (const int error = renameEntry(removal.get(), "file", removalURL, dirfd, name, folder, true, name, env);
            error != 0) {
            log().error("Cannot put back the entry that replaced a file being deleted: %{public}s; it is in %{public}s",
                        {systemReason(error), removalName});
        }
        removeRemovalFolder();
        return false;
    }
    callHandOff(HandOffRemovalStage::beforeUnlink, folder, env);
    // After a failure the file keeps its identity in a folder named for it, so
    // removeStrandedRemovalFolders can try again once the folder is older than its cutoff.
    if (!unlinkEntry(removal.get(), "file", 0, &removalURL, env)) {
        log().error("Cannot delete a file: %{public}s; it is in %{public}s", {systemReason(errno), removalName});
        removeRemovalFolder();
        return false;
    }
    removeRemovalFolder();
    return true;
}

}  // namespace

std::string describe(const JSONDecodingError& error) {
    return (error.path().empty() ? std::string("top level") : error.path()) + ": " + error.reason();
}

AurenError damaged(const std::string& name, const JSONDecodingError* error) {
    if (error != nullptr) {
        return AurenError::invalidInput(name + " is damaged or was not written by Murmel (" + describe(*error) + ").");
    }
    return AurenError::invalidInput(name + " is damaged or was not written by Murmel.");
}

std::optional<std::string> readIfPresent(const std::filesystem::path& url, std::int64_t maxBytes,
                                         const SystemEnv& env) {
    // A file of the folder this thread reads is opened in its open folder.
    if (const auto entry = SessionFolderReading::entry(url)) return readIfPresent(entry->folder, entry->name, maxBytes, env);
    auto file = openChecked(url, env);
    if (!file) return std::nullopt;
    return readAll(file->fd.get(), file->status.st_size, file->parent.name, maxBytes, env);
}

std::optional<std::string> readIfPresent(int folder, const std::string& name, std::int64_t maxBytes,
                                         const SystemEnv& env) {
    struct stat status {};
    auto fd = openCheckedAt(folder, name, status);
    if (!fd) return std::nullopt;
    return readAll(fd->get(), status.st_size, name, maxBytes, env);
}

std::optional<UniqueFD> openForReading(int folder, const std::string& name) {
    struct stat status {};
    return openCheckedAt(folder, name, status);
}

std::optional<UniqueFD> openForReading(const std::filesystem::path& url, const SystemEnv& env) {
    auto file = openChecked(url, env);
    if (!file) return std::nullopt;
    return std::move(file->fd);
}

// Tries the removal even when reading failed: a read error, such as a file over the limit, is held
// until the removal has run and then thrown. Refusals while opening are thrown at once and leave
// the file.
std::optional<std::string> readAndRemove(const std::filesystem::path& url, std::int64_t maxBytes,
                                         const SystemEnv& env) {
    auto file = openChecked(url, env);
    if (!file) return std::nullopt;
    std::optional<std::string> data;
    std::exception_ptr failure;
    try {
        data = readAll(file->fd.get(), file->status.st_size, file->parent.name, maxBytes, env);
    } catch (...) {
        failure = std::current_exception();
    }
    file->fd.reset();
    removeIfSame(file->parent.name, file->parent.fd.get(), file->status, file->parent.folder, env);
    if (failure) std::rethrow_exception(failure);
    return data;
}

// Removes the file only after `accept` has returned. If reading or `accept` throws, the file stays
// for another attempt; a crash between `accept` and the unlink also leaves it, so `accept` may be
// given the same content twice.
std::optional<std::string> readAcceptAndRemove(const std::filesystem::path& url, std::int64_t maxBytes,
                                               const std::function<void(const std::string&)>& accept,
                                               const SystemEnv& env) {
    auto file = openChecked(url, env);
    if (!file) return std::nullopt;
    std::string data = readAll(file->fd.get(), file->status.st_size, file->parent.name, maxBytes, env);
    accept(data);
    file->fd.reset();
    removeIfSame(file->parent.name, file->parent.fd.get(), file->status, file->parent.folder, env);
    return data;
}

// Does not open the file itself, so one without read permission can be removed too. A null
// predicate accepts any regular file; links fail the type check because they are not followed.
bool removeRegularFile(const std::filesystem::path& url, const std::function<bool(const struct stat&)>& predicate,
                       const SystemEnv& env) {
    if (url.empty()) return false;
    std::optional<OpenParent> parent;
    try {
        parent = openParentIfPresent(url, env);
    } catch (const AurenError& error) {
        log().error("Cannot delete a file: %{public}s", {error.message()});
        return false;
    }
    if (!parent) return false;
    struct stat status {};
    if (::fstatat(parent->fd.get(), parent->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
        return false;
    }
    // The predicate judges this status, and removeIfSame then deletes only an entry with the same
    // identity, so a different file swapped in after the decision is not deleted.
    if (predicate && !predicate(status)) return false;
    return removeIfSame(parent->name, parent->fd.get(), status, parent->folder, env);
}

// Device 2049 and inode 131 give ".auren-remove-2049.131." followed by a UUID. The two numbers let
// a cleanup recognise the file; the UUID keeps repeated attempts on one file from colliding.
std::string removalFolderName(const FileIdentity& identity) {
    return std::string(removalPrefix) + std::to_string(identity.device) + "." + std::to_string(identity.inode) + "." +
           newUUIDString();
}

// An AurenError ends the scan and is only logged. The cutoff must lie before the start of any
// removal still running.
void removeStrandedRemovalFolders(const std::filesystem::path& folder, Date cutoff, const SystemEnv& env) {
    if (folder.empty()) return;
    try {
        auto fd = openFolder(folder, false, env);
        if (!fd) return;
        for (const auto& entry : entries(fd->get(), displayName(folder))) {
            // Only the parsing uses the repaired text; the folder is opened by the raw `entry`,
            // since a replaced byte would name a different entry.
            const std::string name = UTF8::replacingInvalidBytes(entry);
            if (!name.starts_with(removalPrefix)) continue;
            // Device, inode and UUID make three parts, as a UUID holds no dots. Empty parts are
            // dropped, and the third is not examined.
            std::vector<std::string_view> parts;
            std::string_view rest = std::string_view(name).substr(removalPrefix.size());
            while (!rest.empty()) {
                const auto dot = rest.find('.');
                const auto part = rest.substr(0, dot);
                if (!part.empty()) parts.push_back(part);
                if (dot == std::string_view::npos) break;
                rest.remove_prefix(dot + 1);
            }
            if (parts.size() != 3) continue;
            const auto device = parseDecimal(parts[0]);
            const auto inode = parseDecimal(parts[1]);
            if (!device || !inode) continue;
            removeStrandedRemovalFolder(entry, fd->get(), folder, FileIdentity(*device, *inode), cutoff, env);
        }
    } catch (const AurenError& error) {
        log().error("Cannot clean up interrupted deletes: %{public}s", {error.message()});
    }
}

}  // namespace auren::AtomicFile
