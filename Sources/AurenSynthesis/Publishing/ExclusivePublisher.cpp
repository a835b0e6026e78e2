#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Base/Overloaded.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::ExclusivePublisher {

CleanupFailed::CleanupFailed(std::exception_ptr underlying, FileIdentity identity, std::string reason)
    : underlying_(std::move(underlying)), identity_(std::move(identity)), reason_(std::move(reason)) {
    description_ = errorDescription(underlying_) + " The partly written file could not be removed: " + reason_;
}

int systemExclusiveRename(const std::string& source, const std::string& destination, const SystemEnv& env) {
    return env.files.rename(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
}

static AurenError publishSaveError(const std::filesystem::path& path, int error) {
    return AurenError::io("Could not save " + path.string() + ": " + systemReason(error));
}

// The exclusive rename refused as something this file system does not do.
static bool publishRenameUnsupported(int error) noexcept {
    return error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

// A flush that this file system does not do, which is no failure.
static bool publishFlushUnsupported(int error) noexcept {
    return error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP;
}

static bool publishCancelled(const PublishRequest& request) { return request.isCancelled && request.isCancelled(); }

// Flushes the regular file at `path`, so that the name it is published under
// never shows it shorter than written; the save error for `destination`
// when the flush fails. Nothing is flushed when the path does not open as a
// regular file: the rename then tells what stands there.
static void publishFlushSource(const std::filesystem::path& path, const std::filesystem::path& destination,
                               const SystemEnv& env) {
    const UniqueFD source(env.files.open(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
    if (!source) return;
    struct stat status {};
    if (::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) return;
    if (env.files.fsync(source.get()) != 0 && !publishFlushUnsupported(errno)) {
        throw publishSaveError(destination, errno);
    }
}

// Flushes the folder holding `path`, so that its new entry survives a crash:
// 0, or the error number of a flush that failed (a folder that cannot be
// opened or flushed on this file system counts as flushed).
static int publishFlushFolder(const std::filesystem::path& path, const SystemEnv& env) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const UniqueFD descriptor(env.files.open(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (!descriptor) return 0;
    if (env.files.fsync(descriptor.get()) != 0 && !publishFlushUnsupported(errno)) return errno;
    return 0;
}

// Removes the failed copy's destination while it is still the file this
// publication created, and throws the error that stopped the copy, or
// CleanupFailed when that file stays.
[[noreturn]] static void publishCleanUp(const PublishRequest& request, const FileIdentity& identity,
                                        const std::exception_ptr& error, const SystemEnv& env) {
    Removal removal;
    try {
        removal = request.remove ? request.remove(request.destination, identity, request.cleanupToken)
                                 : removeIfIdentical(request.destination, identity, env, request.cleanupToken);
    } catch (...) {
        throw CleanupFailed(error, identity, errorDescription(std::current_exception()));
    }
    std::visit(Overloaded{
                   [&](const Removal::NotMatching& notMatching) {
                       if (notMatching.keptAt) {
                           throw CleanupFailed(error, identity, "it is kept at " + *notMatching.keptAt + ".");
                       }
                   },
                   [&](const Removal::Failed& failed) {
                       std::string reason = failed.reason;
                       if (failed.keptAt) reason += " It is kept at " + *failed.keptAt + ".";
                       throw CleanupFailed(error, identity, reason);
                   },
                   [](const Removal::Removed&) {},
                   [](const Removal::Absent&) {},
               },
               removal.outcome);
    std::rethrow_exception(error);
}

// Copies the open `source` into the open new `destination` chunk by chunk,
// then flushes and closes it; throws the error that stops it.
static void publishCopyData(const PublishRequest& request, int source, UniqueFD& destination, const SystemEnv& env) {
    std::vector<char> buffer(static_cast<std::size_t>(std::max<std::int64_t>(request.pacing.chunkSize, 1)));
    std::int64_t chunks = 0;
    for (;;) {
        if (publishCancelled(request)) throw CancellationError();
        const ssize_t count = ::read(source, buffer.data(), buffer.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            throw publishSaveError(request.destination, errno);
        }
        if (count == 0) break;
        std::size_t written = 0;
        while (written < static_cast<std::size_t>(count)) {
            const ssize_t step =
                env.files.write(destination.get(), buffer.data() + written, static_cast<std::size_t>(count) - written);
            if (step < 0) {
                if (errno == EINTR) continue;
                throw publishSaveError(request.destination, errno);
            }
            written += static_cast<std::size_t>(step);
        }
        ++chunks;
        if (request.pacing.afterChunk) request.pacing.afterChunk(chunks);
    }
    buffer = {};
    if (env.files.fsync(destination.get()) != 0 && !publishFlushUnsupported(errno)) {
        throw publishSaveError(request.destination, errno);
    }
    if (::close(destination.release()) != 0) throw publishSaveError(request.destination, errno);
}

// The copy road: the source copied into a destination created exclusively.
static void publishByCopy(const PublishRequest& request, const SystemEnv& env) {
    const UniqueFD source(
        env.files.open(AT_FDCWD, request.source.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0));
    const auto notRegular = [&] {
        return AurenError::io("Could not save " + request.destination.string() + ": " + request.source.string() +
                              " is not a regular file.");
    };
    if (!source) {
        const int error = errno;
        struct stat status {};
        // O_NOFOLLOW refuses a symbolic link with ELOOP: it is no regular file.
        if (error == ELOOP && ::lstat(request.source.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            throw notRegular();
        }
        throw publishSaveError(request.source, error);
    }
    struct stat status {};
    if (::fstat(source.get(), &status) != 0 || !S_ISREG(status.st_mode)) throw notRegular();
    const int flags = ::fcntl(source.get(), F_GETFL);
    if (flags == -1 || ::fcntl(source.get(), F_SETFL, flags & ~O_NONBLOCK) == -1) {
        throw publishSaveError(request.source, errno);
    }

    UniqueFD destination(
        env.files.open(AT_FDCWD, request.destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!destination) {
        if (errno == EEXIST) throw AurenError::invalidInput(request.existing + ": " + request.destination.string());
        throw publishSaveError(request.destination, errno);
    }
    const auto identity = FileIdentity::of(destination.get());
    if (!identity) {
        const int error = errno;
        throw publishSaveError(request.destination, error);
    }
    try {
        if (request.claimed) request.claimed(*identity);
        publishCopyData(request, source.get(), destination, env);
        const auto published = FileIdentity::lookup(request.destination);
        if (!published || !(*published == *identity)) {
            throw AurenError::io(request.destination.string() +
                                 " was replaced while it was being saved; the other file is kept.");
        }
        // The copy's entry is made durable before the source goes.
        if (const int error = publishFlushFolder(request.destination, env); error != 0) {
            throw publishSaveError(request.destination, error);
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        destination.reset();
        publishCleanUp(request, *identity, error, env);
    }
    env.files.remove(AT_FDCWD, request.source.c_str(), 0);
}

void publish(const PublishRequest& request, const SystemEnv& env) {
    if (publishCancelled(request)) throw CancellationError();
    publishFlushSource(request.source, request.destination, env);
    const int renamed = request.exclusiveRename
                            ? request.exclusiveRename(request.source.string(), request.destination.string())
                            : systemExclusiveRename(request.source.string(), request.destination.string(), env);
    if (renamed == 0) {
        if (const int error = publishFlushFolder(request.destination, env); error != 0) {
            // Not durable: the file goes back under its temporary name, so
            // that the failure leaves the source where it was.
            env.files.rename(AT_FDCWD, request.destination.c_str(), AT_FDCWD, request.source.c_str(),
                             RENAME_NOREPLACE);
            throw publishSaveError(request.destination, error);
        }
        return;
    }
    const int error = errno;
    if (error == EEXIST) throw AurenError::invalidInput(request.existing + ": " + request.destination.string());
    if (!publishRenameUnsupported(error)) throw publishSaveError(request.destination, error);
    publishByCopy(request, env);
}

}  // namespace auren::ExclusivePublisher
