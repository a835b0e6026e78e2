// Durable writing: publish through a flushed temporary file, exclusive
// creation, journals appended and cut back on failure, folder flushes.

#include "AurenStorage/Files/AtomicFile.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "AurenStorage/Files/AtomicFileInternal.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TemporaryFileName.hpp"

namespace auren::AtomicFile {

// Refuses only the empty path; whether the file exists is left to the later steps.
void requireFileURL(const std::filesystem::path& url, const char* message) {
    if (url.empty()) throw AurenError::invalidInput(message);
}

// Puts the temporary file in the place of `name`, whether or not that exists. On failure the
// temporary file is unlinked; the reason was already kept in `error`, so the unlink cannot change
// what is reported.
void replaceWithTemporary(int dirfd, const std::string& temp, const std::string& name,
                          const std::filesystem::path& folder, const SystemEnv& env) {
    if (const int error = renameEntry(dirfd, temp, folder, dirfd, name, folder, false, name, env); error != 0) {
        unlinkEntry(dirfd, temp, 0, nullptr, env);
        throw AurenError::io("Cannot publish " + name + ": " + systemReason(error) + ".");
    }
}

namespace {

// Renames `temp` to `name` inside `dirfd` without replacing anything.
void renameExclusive(const std::string& temp, const std::string& name, int dirfd,
                     const std::filesystem::path& folder, const SystemEnv& env) {
    // Leaves `temp` in place on failure; publishTemporary, which calls this, unlinks it.
    const int error = renameEntry(dirfd, temp, folder, dirfd, name, folder, true, name, env);
    if (error == 0) return;
    if (error == EEXIST) throw AurenError::invalidInput(name + " already exists and is never replaced.");
    throw AurenError::io("Cannot publish " + name + ": " + systemReason(error) + ".");
}

// Removes a file this layer just created after a later step failed; never throws.
void removeCreated(const std::string& name, int dirfd, const std::filesystem::path& folder, const SystemEnv& env) {
    // Runs while another error is on its way to the caller, so its own failures are only logged.
    // The folder is flushed after the unlink, as otherwise a power loss could bring the removed
    // name back.
    if (!unlinkEntry(dirfd, name, 0, &folder, env)) {
        log().fault("Write failed and the new file %{public}s could not be removed: %{public}s",
                    {name, systemReason(errno)});
        return;
    }
    if (!fsyncFolder(dirfd, folder, env)) {
        log().error("Cannot save the folder after removing %{public}s: %{public}s", {name, systemReason(errno)});
    }
    log().error("Write failed; removed the new file %{public}s", {name});
}

// The shared path of write, create and writeStream. The content goes to a temporary file in the
// target's own folder and is flushed there before the rename, so `name` never shows half-written
// content, and the rename stays within one folder. If `body` throws, the target is untouched.
void publish(const std::filesystem::path& url, std::uint16_t permissions, bool exclusive, bool readWrite,
             const std::function<void(int)>& body, const SystemEnv& env) {
    requireFileURL(url, "File path must be a file URL.");
    OpenParent parent = openParent(url, env);
    const std::string temp = writeTemporaryFile(parent.fd.get(), parent.name, permissions, readWrite, body, env);
    publishTemporary(parent.fd.get(), temp, parent.name, parent.folder, exclusive, env);
}

// `created` decides how a failed append is undone: a new file is removed, an existing one is cut
// back to its old length.
struct AppendTarget {
    UniqueFD fd;
    bool created = false;
};

// Tries the existing file first, then an exclusive creation, then the existing file once more if
// another writer won the race. So `created` is true only when this very call made the file, and
// only then may the caller remove it.
AppendTarget openForAppend(const std::string& name, int dirfd, const std::filesystem::path& folder,
                           std::uint16_t permissions, const SystemEnv& env) {
    // Without waiting: a FIFO put in the journal's place would otherwise
    // block the open, with the caller's lock held, until a reader came.
    // Readable too, for the look at the last byte.
    const auto openExisting = [&] {
        return UniqueFD(::openat(dirfd, name.c_str(), O_RDWR | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    };
    UniqueFD fd = openExisting();
    if (fd) return {std::move(fd), false};
    if (errno == ENOENT) {
        fd.reset(::openat(dirfd, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(permissions)));
        if (fd) {
            if (auto* plan = hooksOf(env).faultPlan) plan->changed(folder, name);
            // The mode given to openat is reduced by the process's umask: 0644 under umask 077
            // gives 0600. fchmod sets the exact bits.
            if (::fchmod(fd.get(), static_cast<mode_t>(permissions)) != 0) {
                // Kept because closing and unlinking may overwrite errno.
                const int saved = errno;
                fd.reset();
                removeCreated(name, dirfd, folder, env);
                throw AurenError::io("Cannot set permissions of " + name + ": " + systemReason(saved) + ".");
            }
            return {std::move(fd), true};
        }
        if (errno == EEXIST) {
            // Another writer created it in between.
            fd = openExisting();
            if (fd) return {std::move(fd), false};
        }
    }
    // errno still belongs to the last open that failed. O_NOFOLLOW makes a symbolic link fail with
    // ELOOP.
    if (errno == ELOOP) {
        throw AurenError::invalidInput(name + " is a symbolic link; Murmel appends only to regular files.");
    }
    // A FIFO without a reader, a socket or a device.
    if (errno == ENXIO || errno == EOPNOTSUPP) throw AurenError::invalidInput(name + " is not a regular file.");
    throw AurenError::io("Cannot open " + name + " for appending: " + systemReason(errno) + ".");
}

}  // namespace

// Takes over a finished temporary file, usually from writeTemporaryFile. If the rename fails, the
// temporary file is unlinked; once it succeeds, that name is gone and only the published file is
// left to deal with.
void publishTemporary(int dirfd, const std::string& temp, const std::string& name,
                      const std::filesystem::path& folder, bool exclusive, const SystemEnv& env) {
    if (exclusive) {
        try {
            renameExclusive(temp, name, dirfd, folder, env);
        } catch (...) {
            unlinkEntry(dirfd, temp, 0, nullptr, env);
            throw;
        }
    } else {
        replaceWithTemporary(dirfd, temp, name, folder, env);
    }
    try {
        // The file's content was flushed before; this makes the new name durable as well.
        syncFolder(dirfd, folder, env);
    } catch (...) {
        // A file that must not have existed is taken away again; a replaced
        // file keeps its new content.
        if (exclusive) removeCreated(name, dirfd, folder, env);
        throw;
    }
}

const Log& log() {
    static const Log storage("storage");
    return storage;
}

void write(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions, const SystemEnv& env) {
    publish(url, permissions, false, false, [&](int fd) { writeAll(data, fd, std::nullopt, env, displayName(url)); },
            env);
}

void create(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions, const SystemEnv& env) {
    // Differs from write only in the exclusive flag: an existing file is an error and keeps its
    // content.
    publish(url, permissions, true, false, [&](int fd) { writeAll(data, fd, std::nullopt, env, displayName(url)); },
            env);
}

void writeJSON(const nlohmann::json& value, const std::filesystem::path& url, std::uint16_t permissions,
               const SystemEnv& env) {
    write(AurenJSON::encode(value, true), url, permissions, env);
}

// Opens the temporary file for reading too, so `body` can read back or patch what it wrote. `body`
// must leave the descriptor open, because it is flushed after `body` returns.
void writeStream(const std::filesystem::path& url, std::uint16_t permissions, bool exclusive,
                 const std::function<void(int fd)>& body, const SystemEnv& env) {
    publish(url, permissions, exclusive, true, body, env);
}

// Unlike publish, this makes the file appear under its final name at once and empty, and the
// caller fills it through the returned descriptor. Flushing the content is the caller's task. With
// `durableEntry` the folder is flushed first, so the name survives a crash before the first byte
// is written.
UniqueFD createForWriting(const std::filesystem::path& url, bool durableEntry, const SystemEnv& env) {
    requireFileURL(url, "File path must be a file URL.");
    OpenParent parent = openParent(url, env);
    const int dirfd = parent.fd.get();
    const std::string& name = parent.name;
    UniqueFD file(::openat(dirfd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        if (errno == EEXIST) throw AurenError::invalidInput(name + " already exists and is never replaced.");
        throw AurenError::io("Cannot create " + name + ": " + systemReason(errno) + ".");
    }
    if (auto* plan = hooksOf(env).faultPlan) plan->changed(parent.folder, name);
    if (::fchmod(file.get(), 0600) != 0) {
        const int saved = errno;
        // The descriptor is closed before the name is removed, and `saved` keeps the fchmod reason
        // through both steps.
        file.reset();
        removeCreated(name, dirfd, parent.folder, env);
        throw AurenError::io("Cannot set permissions of " + name + ": " + systemReason(saved) + ".");
    }
    if (!durableEntry) return file;
    try {
        syncFolder(dirfd, parent.folder, env);
    } catch (...) {
        file.reset();
        removeCreated(name, dirfd, parent.folder, env);
        throw;
    }
    return file;
}

// Turns unlinkEntry's result into an error number, 0 for success, so that the caller can tell a
// missing entry (ENOENT) from other failures.
int removeEntry(int folder, const std::string& name, int flags, const std::filesystem::path& url,
                const SystemEnv& env) {
    return unlinkEntry(folder, name, flags, &url, env) ? 0 : errno;
}

std::int64_t removeTemporaryFiles(const std::filesystem::path& folder, const SystemEnv& env) {
    auto opened = openFolder(folder, false, env);
    // No folder means nothing to clean up, which is no error.
    if (!opened) return 0;
    return removeTemporaryFiles(opened->get(), folder, isTemporaryFileName, displayName(folder), env);
}

std::int64_t removeStaleTemporaryFiles(const std::filesystem::path& folder, Date olderThan, const SystemEnv& env) {
    auto opened = openFolder(folder, false, env);
    if (!opened) return 0;
    const int descriptor = opened->get();
    const auto cutoff = olderThan.time_since_epoch();
    // Picks by name first, so stat runs only on temporary names. An entry whose status cannot be
    // read is kept.
    const auto stale = [descriptor, cutoff](std::string_view name) {
        if (!isTemporaryFileName(name)) return false;
        struct stat status {};
        const std::string entry(name);
        if (::fstatat(descriptor, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return false;
        // Compares whole seconds, strictly: a file changed in second 99 is stale for a cutoff of
        // 100, one changed in second 100 is not.
        return std::chrono::seconds(status.st_mtim.tv_sec) < cutoff;
    };
    return removeTemporaryFiles(descriptor, folder, stale, displayName(folder), env);
}

// The worker behind both cleanups: `isTemporary` selects by name, and what it selects must also be
// a regular file. The first removal that fails ends the run with an error.
std::int64_t removeTemporaryFiles(int folder, const std::filesystem::path& url,
                                  const std::function<bool(std::string_view name)>& isTemporary,
                                  const std::string& place, const SystemEnv& env) {
    std::int64_t removed = 0;
    for (const auto& name : entries(folder, displayName(url))) {
        if (!isTemporary(name)) continue;
        struct stat status {};
        // Looks at the entry itself, not at a link's target, so links, folders and devices with a
        // matching name stay.
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        // ENOENT means that someone else removed the file in between; it is counted like a removal
        // of our own.
        if (!unlinkEntry(folder, name, 0, &url, env) && errno != ENOENT) {
            throw AurenError::io("Cannot remove a leftover temporary file in " + place + ": " + systemReason(errno) + ".");
        }
        ++removed;
    }
    // Without a change there is nothing to make durable, so the folder flush and the log line are
    // skipped.
    if (removed == 0) return 0;
    syncFolder(folder, url, env);
    log().notice("Removed %{public}ld leftover temporary files from %{public}s", {std::to_string(removed), place});
    return removed;
}

// Appends all of `data` or tries to restore the state from before. The rollback cuts the file to
// the length measured at the start, so the caller must keep other appenders out for the whole
// call; lines they added meanwhile would be cut off too. The checks run on the open descriptor, so
// they hold for the very file that is written, even if the name changes hands.
void append(std::string_view data, const std::filesystem::path& url, std::uint16_t permissions, bool sync,
            const SystemEnv& env) {
    requireFileURL(url, "Journal path must be a file URL.");
    OpenParent parent = openParent(url, env);
    const int dirfd = parent.fd.get();
    const std::string& name = parent.name;
    AppendTarget target = openForAppend(name, dirfd, parent.folder, permissions, env);
    struct stat status {};
    if (::fstat(target.fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw AurenError::invalidInput(name + " is not a regular file.");
    }
    // A second name would let the lines land in a file outside the data folders.
    if (status.st_nlink != 1) {
        throw AurenError::invalidInput(name + " has more than one name (a hard link); Murmel appends only to a file "
                                              "with a single name.");
    }
    // O_NONBLOCK was needed only for the open; the writes below go through a descriptor in
    // blocking mode.
    if (const int flags = ::fcntl(target.fd.get(), F_GETFL); flags == -1 ||
                                                              ::fcntl(target.fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        throw AurenError::io("Cannot open " + name + " for appending: " + systemReason(errno) + ".");
    }
    // The rollback point, taken before the first byte is written.
    const off_t oldLength = status.st_size;

    // A last line without its line feed (torn, or edited by hand) would join
    // the first new line: start with the missing line feed.
    std::string joined;
    // A file created above has length 0 and skips this block, which matters because it was opened
    // write-only and could not be read.
    if (!data.empty() && oldLength > 0) {
        char last = '\n';
        if (::pread(target.fd.get(), &last, 1, oldLength - 1) != 1) {
            throw AurenError::io("Cannot read " + name + ": " + systemReason(errno) + ".");
        }
        // A journal ending in "{a}" that gets "{b}" and a line feed receives a line feed, "{b}"
        // and a line feed, in one buffer. So the repair and the new data are written, and rolled
        // back, together.
        if (last != '\n') {
            joined.reserve(data.size() + 1);
            joined.push_back('\n');
            joined.append(data);
            // `data` now views `joined`, which is declared outside this block so that it lives
            // until the write.
            data = joined;
        }
    }

    // Failures are collected instead of thrown on the spot, because the rollback below has to run
    // first.
    std::optional<AurenError> failure;
    try {
        writeAll(data, target.fd.get(), hooksOf(env).appendFailureAfterBytes, env, name);
        if (sync) {
            if (!flushFile(target.fd.get(), name, env)) {
                failure = AurenError::io("Cannot save " + name + ": " + systemReason(errno) + ".");
            } else if (auto* counter = hooksOf(env).fileSyncCounter) {
                counter->record(url);
            }
        }
    } catch (const AurenError& error) {
        failure = error;
    }

    if (!failure) {
        // A new journal also needs its folder flushed, whatever `sync` says, or its name could be
        // lost. If that fails, the file is taken away again, so that an error means nothing was
        // appended.
        if (target.created) {
            try {
                syncFolder(dirfd, parent.folder, env);
            } catch (...) {
                target.fd.reset();
                removeCreated(name, dirfd, parent.folder, env);
                throw;
            }
        }
        return;
    }

    if (target.created) {
        // The file did not exist before, so the rollback removes it instead of leaving an empty
        // journal.
        target.fd.reset();
        removeCreated(name, dirfd, parent.folder, env);
        throw *failure;
    }
    if (::ftruncate(target.fd.get(), oldLength) != 0) {
        log().fault("Append failed and the journal could not be truncated back: %{public}s", {systemReason(errno)});
    } else {
        // The result is not looked at: the append's own failure is thrown either way.
        flushFile(target.fd.get(), name, env);
        log().error("Append failed; the journal was truncated back to %{public}lld bytes",
                    {std::to_string(static_cast<long long>(oldLength))});
    }
    throw *failure;
}

// Cuts an existing file to `length` and flushes it; a missing file is an error, as nothing is
// created here. The length is passed on unchecked, and ftruncate fills up with zero bytes when it
// lies beyond the end.
void truncate(const std::filesystem::path& url, std::int64_t length, const SystemEnv& env) {
    requireFileURL(url, "File path must be a file URL.");
    OpenParent parent = openParent(url, env);
    const std::string& name = parent.name;
    UniqueFD file(::openat(parent.fd.get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw AurenError::invalidInput(name + " is not a regular file.");
    }
    if (::ftruncate(file.get(), static_cast<off_t>(length)) != 0 || !flushFile(file.get(), name, env)) {
        throw AurenError::io("Cannot repair " + name + ": " + systemReason(errno) + ".");
    }
}

// Flushes a file by its path. fsync works on the file, not on the descriptor, so this also covers
// data written earlier through other descriptors.
void sync(const std::filesystem::path& url, const SystemEnv& env) {
    OpenParent parent = openParent(url, env);
    const std::string& name = parent.name;
    UniqueFD file(::openat(parent.fd.get(), name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!file) throw AurenError::io("Cannot open " + name + ": " + systemReason(errno) + ".");
    if (!flushFile(file.get(), name,
                   env)) throw AurenError::io("Cannot save " + name + ": " + systemReason(errno) + ".");
    if (auto* counter = hooksOf(env).fileSyncCounter) counter->record(url);
}

// For a descriptor the caller keeps open. fdatasync may leave out metadata that reading the data
// back does not need, such as the modification time, which makes it cheaper than flushFile for
// frequent calls. The fault step has the same name as flushFile's.
void syncData(int fd, const std::string& name, const SystemEnv& env) {
    const bool failed = injectFault("fsync " + name, env) || ::fdatasync(fd) != 0;
    if (failed) throw AurenError::io("Cannot save " + name + ": " + systemReason(errno) + ".");
    if (auto* plan = hooksOf(env).faultPlan) plan->fileSynced(FileIdentity::of(fd), name);
}

void ensurePrivateDirectory(const std::filesystem::path& url, const SystemEnv& env) {
    // The flag asks openFolder to create what is missing; an empty result is reported as a missing
    // session folder.
    if (!openFolder(url, true, env)) {
        throw AurenError::invalidInput("The session folder holding " + displayName(url) + " is missing.");
    }
}

void syncDirectory(const std::filesystem::path& url, const SystemEnv& env) {
    if (url.empty()) throw AurenError::invalidInput("Folder path must be a file URL.");
    const auto components = canonicalComponents(url);
    const std::string name = components.back();
    // Any component counts, not just the last, so folders deep inside a session take the
    // openFolder branch too.
    const bool inSession = std::any_of(components.begin(), components.end(),
                                       [](const std::string& c) { return isSessionFolderName(c); });
    UniqueFD folder;
    if (inSession) {
        auto opened = openFolder(url, false, env);
        if (!opened) throw AurenError::io("Cannot open folder " + name + ": " + systemReason(ENOENT) + ".");
        folder = std::move(*opened);
    } else {
        // Outside a session the canonical path is opened directly.
        folder.reset(::open(canonicalPath(url).c_str(), O_RDONLY | O_CLOEXEC));
        if (!folder) throw AurenError::io("Cannot open folder " + name + ": " + systemReason(errno) + ".");
    }
    syncFolder(folder.get(), url, env);
}

// The throwing form of fsyncFolder, and the one that counts flushes. The simulated folder failure
// acts only here, so the cleanup in removeCreated, which calls fsyncFolder directly, still works
// while that failure is switched on.
void syncFolder(int fd, const std::filesystem::path& url, const SystemEnv& env) {
    const std::string name = displayName(url);
    if (hooksOf(env).failFolderSync) throw AurenError::io("Cannot save folder " + name + ": simulated failure.");
    if (!fsyncFolder(fd, url,
                     env)) throw AurenError::io("Cannot save folder " + name + ": " + systemReason(errno) + ".");
    if (auto* counter = hooksOf(env).fileSyncCounter) counter->recordFolder(url);
}

// Returns false with errno set, which callers read for their message. The slash in the step name
// keeps folders and files apart: "fsync notes/" is the folder, "fsync notes" a file.
bool fsyncFolder(int fd, const std::filesystem::path& url, const SystemEnv& env) {
    if (injectFault("fsync " + displayName(url) + "/", env)) return false;
    // A file system that cannot flush folders (EINVAL) fails here like any
    // other flush: the caller cannot know the entry is durable.
    if (env.files.fsync(fd) != 0) return false;
    if (auto* plan = hooksOf(env).faultPlan) plan->synced(url);
    return true;
}

// Like fsyncFolder, reports through false and errno. The fault plan learns of the flush only after
// it has succeeded, so it never counts unflushed content as durable.
bool flushFile(int fd, const std::string& name, const SystemEnv& env) {
    if (injectFault("fsync " + name, env)) return false;
    if (env.files.fsync(fd) != 0) return false;
    if (auto* plan = hooksOf(env).faultPlan) plan->fileSynced(FileIdentity::of(fd), name);
    return true;
}

// Without a fault plan this does nothing. When the plan picks the step, errno is set to EIO, so
// callers handle the simulated failure just like a real one.
bool injectFault(const std::string& step, const SystemEnv& env) {
    FaultPlan* plan = hooksOf(env).faultPlan;
    if (plan == nullptr) return false;
    if (!plan->reach(step)) return false;
    errno = EIO;
    return true;
}

// Repeats until everything is written, since write may take only part of the data. `failAfter`
// simulates a disk that fails midway: with 10 bytes and a value of 4, four bytes are really
// written and then the call throws. Zero or less writes nothing, and a value of 10 or more changes
// nothing.
void writeAll(std::string_view data, int fd, std::optional<std::int64_t> failAfter, const SystemEnv& env,
              std::string_view name) {
    const std::string failed = "Cannot write " + std::string(name) + ": ";
    std::size_t limit = data.size();
    if (failAfter) {
        limit = *failAfter >= 1 ? std::min<std::size_t>(limit, static_cast<std::size_t>(*failAfter)) : 0;
    }
    std::size_t written = 0;
    while (written < limit) {
        const ssize_t count = env.files.write(fd, data.data() + written, limit - written);
        if (count < 0) {
            // Interrupted by a signal before anything was written: the same bytes are tried again.
            if (errno == EINTR) continue;
            throw AurenError::io(failed + systemReason(errno) + ".");
        }
        // Trying again after a count of zero could loop forever.
        if (count == 0) throw AurenError::io(failed + "no progress.");
        written += static_cast<std::size_t>(count);
    }
    if (limit < data.size()) throw AurenError::io(failed + "simulated failure.");
}

// Returns 0 or an error number, EEXIST when the target exists. The kernel's exclusive rename comes
// first; only when it is not supported do the replacements below run, so a real error such as
// EEXIST is returned at once.
int exclusiveRename(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                    const SystemEnv& env) {
    int result = -1;
    if (hooksOf(env).exclusiveRenameUnsupported) {
        errno = EINVAL;
    } else {
        result = env.files.rename(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE);
    }
    if (result == 0) return 0;
    if (!renameFlagsUnsupported(errno)) return errno;
    // No exclusive rename on this file system. A folder cannot be hard-linked:
    // it is looked for first, then renamed.
    struct stat source {};
    // Without following links: a link to a folder is no folder here and is hard-linked itself.
    if (::fstatat(fromFolder, from.c_str(), &source, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(source.st_mode)) {
        return renameWhereAbsent(fromFolder, from, toFolder, to, nullptr, env);
    }
    // Anything else: a hard link is exclusive too.
    if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) return errno;
    ::unlinkat(fromFolder, from.c_str(), 0);
    return 0;
}

// EINVAL belongs here because that is how Linux answers a rename flag that the file system does
// not know.
bool renameFlagsUnsupported(int error) noexcept {
    return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS;
}

// Looks for the target first and renames only when it is absent. `rename` lets the caller supply
// the renaming call; null takes the environment's, without flags.
int renameWhereAbsent(int fromFolder, const std::string& from, int toFolder, const std::string& to,
                      int (*rename)(int fromFolder, const char* from, int toFolder, const char* to),
                      const SystemEnv& env) {
    struct stat status {};
    // Only ENOENT proves that the name is free. Any other failure, such as EACCES, is reported as
    // EEXIST too, so a target that cannot be seen is never overwritten.
    if (::fstatat(toFolder, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return EEXIST;
    const int renamed = rename != nullptr
                            ? rename(fromFolder, from.c_str(), toFolder, to.c_str())
                            : env.files.rename(fromFolder, from.c_str(), toFolder, to.c_str(), 0);
    if (renamed != 0) return errno;
    return 0;
}

// The one place where entries are renamed for publishing, with or without replacing. `subject`
// only names the step for simulated failures, which strike before anything has changed. Returns 0
// or an error number and does not throw by itself for a failed rename.
int renameEntry(int fromFolder, const std::string& from, const std::filesystem::path& fromURL, int toFolder,
                const std::string& to, const std::filesystem::path& toURL, bool exclusive,
                const std::string& subject, const SystemEnv& env) {
    if (injectFault("rename " + subject, env)) return EIO;
    if (const int refused = failedCall("rename " + subject, env); refused != 0) return refused;
    if (exclusive) {
        if (const int error = exclusiveRename(fromFolder, from, toFolder, to, env); error != 0) return error;
    } else if (env.files.rename(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) {
        return errno;
    }
    if (auto* plan = hooksOf(env).faultPlan) {
        plan->changed(toURL, to);
        // A move between folders changes both, and each needs its own flush; within one folder a
        // single note is enough.
        if (canonicalPath(fromURL) != canonicalPath(toURL)) plan->changed(fromURL, from);
    }
    return 0;
}

// Returns false with errno set on failure. `loggedIn` is the folder under which the fault plan
// notes the removal; temporary files pass null and are not noted.
bool unlinkEntry(int folder, const std::string& name, int flags, const std::filesystem::path* loggedIn,
                 const SystemEnv& env) {
    // Only for the step name and the plan; the unlink itself uses the raw bytes, or a name with
    // invalid UTF-8 would not be found.
    const std::string shown = UTF8::replacingInvalidBytes(name);
    if (injectFault("unlink " + shown, env)) return false;
    if (::unlinkat(folder, name.c_str(), flags) != 0) return false;
    if (loggedIn != nullptr) {
        if (auto* plan = hooksOf(env).faultPlan) plan->changed(*loggedIn, shown);
    }
    return true;
}

// Creates, fills and flushes a temporary file in `dirfd` and returns its name, with the descriptor
// closed. From then on the caller has to publish or unlink it. On each failure after the creation
// the file is removed here. `name` is the final name and appears only in messages and fault steps.
std::string writeTemporaryFile(int dirfd, const std::string& name, std::uint16_t permissions, bool readWrite,
                               const std::function<void(int fd)>& body, const SystemEnv& env) {
    const std::string temp = newTemporaryFileName();
    const auto removeTemp = [&] { unlinkEntry(dirfd, temp, 0, nullptr, env); };

    if (const int refused = failedCall("create " + name, env); refused != 0) {
        throw AurenError::io("Cannot create a temporary file for " + name + ": " + systemReason(refused) + ".");
    }
    // O_EXCL makes a name that is already taken an error, so another writer's temporary file is
    // never opened or overwritten.
    UniqueFD file(::openat(dirfd, temp.c_str(),
                           (readWrite ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           static_cast<mode_t>(permissions)));
    if (!file) throw AurenError::io("Cannot create a temporary file for " + name + ": " + systemReason(errno) + ".");
    if (::fchmod(file.get(), static_cast<mode_t>(permissions)) != 0) {
        const int saved = errno;
        file.reset();
        removeTemp();
        throw AurenError::io("Cannot set permissions of " + name + ": " + systemReason(saved) + ".");
    }
    try {
        if (const int refused = failedCall("write " + name, env); refused != 0) {
            throw AurenError::io("Cannot write " + name + ": " + systemReason(refused) + ".");
        }
        body(file.get());
    } catch (...) {
        // Closes before unlinking, then passes on the exception of `body` unchanged.
        file.reset();
        removeTemp();
        throw;
    }
    // Has to succeed before the name is returned: a rename that reached the disk ahead of the
    // content could leave an empty or torn file after a crash.
    if (!flushFile(file.get(), name, env)) {
        const int saved = errno;
        file.reset();
        removeTemp();
        throw AurenError::io("Cannot save " + name + ": " + systemReason(saved) + ".");
    }
    return temp;
}

}  // namespace auren::AtomicFile
