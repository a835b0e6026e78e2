/*
 * Builds, commits and clears away the cache folders of readings on disk. A creation fills a
 * staging folder beside the final place and renames it there as its last act, so a failure before
 * that leaves the final name untouched. The staging name carries the reading's lock key, and the
 * sweep reads that key back to learn whose lock it must hold before deleting a leftover. The
 * cleaning functions act only on real folders of the current user and leave in place what they
 * cannot lock or remove.
 */
#include "AurenContent/ReadingCache/ReadingCache.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <vector>

#include "AurenContent/ReadingFiles/ReadingFileIO.hpp"
#include "AurenContent/ReadingLocks/ReadingDirectoryLock.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren {

namespace {

constexpr std::string_view stagingPrefix = ".auren-init-";

// True for empty text as well, so both callers settle the length first: 16 digits in isCacheName,
// 64 in stagingKey.
bool isCacheKeyHex(std::string_view text) {
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The root is dropped before joining, so "/" and "a" give "/a" and not "//a".
std::string cacheChild(const std::string& folder, const std::string& name) {
    return (folder == "/" ? std::string{} : folder) + "/" + name;
}

// The cache folder with links resolved, split into its parent and its name
// as spelled.
struct CachePlace {
    std::string parent;
    std::string name;
};

// Only the parent comes from the resolved path; the name is cut from the standardized spelling.
// When no real path is to be had, resolvingFolder supplies the path to split.
CachePlace cachePlace(const std::string& directory) {
    const std::string standard = RawFilePath::standardized(directory);
    const std::optional<std::string> real = RawFilePath::shownRealPath(standard);
    const std::string resolved = real ? *real : RawFilePath::resolvingFolder(standard);
    const std::size_t slash = resolved.rfind('/');
    // A slash at 0 means the folder lies directly in the root, where the text before the slash
    // would be empty: "/Book" has the parent "/".
    const std::string parent = slash == 0 ? "/" : resolved.substr(0, slash);
    return CachePlace{parent, standard.substr(standard.rfind('/') + 1)};
}

// The error number is an argument so that callers read errno before building the message can
// change it. The message names the final folder even when the failing step was in the staging
// folder.
[[noreturn]] void cacheFailure(const std::string& destination, int error) {
    throw AurenError::io("Could not create the reading cache " + destination + ": " + systemReason(error));
}

// source.txt, refusing to replace a file that is there.
void writeSource(const SystemEnv& env, const std::string& path, const std::string& bytes, const std::string& destination) {
    const int fd = env.files.open(AT_FDCWD, RawFilePath::system(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) cacheFailure(destination, errno);
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than offered, so each round goes on from what was written;
        // an interrupted call is simply repeated.
        const ssize_t wrote = env.files.write(fd, bytes.data() + written, bytes.size() - written);
        if (wrote < 0 && errno == EINTR) continue;
        // Zero bytes written sets no errno and would repeat forever, so it ends the loop as EIO.
        if (wrote <= 0) {
            error = wrote < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(wrote);
    }
    // The descriptor is closed on the failure path too, and an earlier write error wins over one
    // from close. The partial file is left to create, which removes the whole staging folder.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) cacheFailure(destination, error);
}

// Moves the finished staging folder to its final name, never over another
// reading's folder.
void commitCache(const SystemEnv& env, const std::string& staging, const std::string& destination) {
    const std::string from = RawFilePath::system(staging);
    const std::string to = RawFilePath::system(destination);
    if (env.files.rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    // These errors mean that the file system or kernel does not know the exclusive flag. The plain
    // rename then stands in; it still fails on a folder that holds anything, as a finished
    // reading's folder does.
    if (error == EINVAL || error == ENOTSUP || error == ENOSYS) {
        if (env.files.rename(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return;
        error = errno;
    }
    // The ways a rename reports a taken name: a folder with contents, or something that is not a
    // folder. The user can act on these, so they become invalidInput and not an io error.
    if (error == EEXIST || error == ENOTDIR || error == EISDIR || error == ENOTEMPTY)
        throw AurenError::invalidInput("A reading already exists at " + destination + ". Use --resume to continue it.");
    cacheFailure(destination, error);
}

// Swallows exceptions because create calls it while handling one, and that first error must be the
// one thrown on.
void removeCacheTree(const SystemEnv& env, const std::string& parent, const std::string& name) {
    try {
        AtomicFile::removeTree({name}, RawFilePath::system(parent), env);
    } catch (const std::exception&) {
        // What cannot be removed stays.
    }
}

// Uses lstat, so a symbolic link to a folder does not count as one and is never followed into a
// removal.
bool ownedFolder(const std::string& path) {
    struct stat status {};
    return ::lstat(RawFilePath::system(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid();
}

}  // namespace

namespace ReadingCache {

void create(const SystemEnv& env, const Creation& creation) {
    const CachePlace place = cachePlace(creation.directory);
    const std::string destination = cacheChild(place.parent, place.name);
    // The key lets sweep find the lock of the reading this folder belongs to; the fresh UUID keeps
    // two attempts at the same reading from meeting in one folder.
    const std::string stagingName =
        std::string(stagingPrefix) + ReadingDirectoryLock::key(creation.directory) + "-" + newUUIDString();
    const std::string staging = cacheChild(place.parent, stagingName);
    // Stands before the try block: if this fails, there is no staging folder to remove.
    if (env.files.makeFolder(AT_FDCWD, RawFilePath::system(staging).c_str(), 0700) != 0) cacheFailure(destination, errno);
    const auto reached = [&](Step step) {
        if (creation.fault) creation.fault(step);
    };
    try {
        reached(Step::directory);
        if (env.files.makeFolder(AT_FDCWD, RawFilePath::system(cacheChild(staging, "parts")).c_str(), 0777) != 0)
            cacheFailure(destination, errno);
        reached(Step::parts);
        writeSource(env, cacheChild(staging, "source.txt"), creation.source, destination);
        reached(Step::source);
        save(creation.manifest, cacheChild(staging, std::string(ReadingManifest::fileName)), env.files);
        reached(Step::manifest);
        // Comes last, when all contents are in place. No step is reported after it, so the hook
        // cannot throw once the folder has its final name, and the handler below runs only while
        // the staging name is still the one to clear.
        commitCache(env, staging, destination);
    } catch (...) {
        removeCacheTree(env, place.parent, stagingName);
        throw;
    }
}

void sweep(const SystemEnv& env, const std::string& directory) {
    const CachePlace place = cachePlace(directory);
    const std::string ownKey = ReadingDirectoryLock::key(directory);
    const std::optional<std::vector<std::string>> names = RawFilePath::names(place.parent);
    if (!names) return;
    for (const std::string& name : *names) {
        const std::optional<std::string> key = stagingKey(name);
        if (!key || !ownedFolder(cacheChild(place.parent, name))) continue;
        // The caller already holds this reading's lock, so the folder is removed without acquiring
        // it here.
        if (*key == ownKey) {
            removeCacheTree(env, place.parent, name);
            continue;
        }
        try {
            // A held lock means that the creation may still be running. The lock object lives to
            // the end of the try block, so it covers the removal as well.
            const auto lock = ReadingDirectoryLock::acquire(env, ".auren-reading-" + *key + ".lock", place.parent, "");
            removeCacheTree(env, place.parent, name);
        } catch (const std::exception&) {
            // Busy or not to be had: that reading may still be making it.
        }
    }
}

void removeSuperseded(const SystemEnv& env, const std::string& directory,
                      const std::function<bool(const std::string& folder)>& superseded) {
    const CachePlace place = cachePlace(directory);
    const std::optional<std::vector<std::string>> names = RawFilePath::names(place.parent);
    if (!names) return;
    for (const std::string& name : *names) {
        const std::string folder = cacheChild(place.parent, name);
        // The reading's own folder is passed over first, since it may itself be named by a UUID.
        if (name == place.name || !UUID::parse(name) || !ownedFolder(folder)) continue;
        try {
            // The lock is taken before the check, so the answer still holds when the folder is
            // removed.
            const auto lock = ReadingDirectoryLock::acquire(env, folder);
            if (superseded(folder)) removeCacheTree(env, place.parent, name);
        } catch (const std::exception&) {
            // Busy, not to be had, or not a reading this one replaces.
        }
    }
}

bool isCacheName(std::string_view name) {
    if (UUID::parse(name)) return true;
    constexpr std::string_view prefix = "Output-";
    // The length test makes 23 characters the only size that passes: "Output-0123456789abcdef"
    // does, while one digit fewer or an upper-case "A" does not.
    return name.size() == prefix.size() + 16 && name.substr(0, prefix.size()) == prefix &&
           isCacheKeyHex(name.substr(prefix.size()));
}

// Works in two passes: the first only looks, and one unexpected entry returns false before
// anything is deleted. A folder with a saved manifest.json is therefore left whole, because that
// name is not on the list.
bool removeAbandoned(const SystemEnv& env, const std::string& directory) {
    const std::string standard = RawFilePath::standardized(directory);
    if (!isCacheName(standard.substr(standard.rfind('/') + 1)) || !ownedFolder(standard)) return false;
    const std::optional<std::vector<std::string>> names = RawFilePath::names(standard);
    if (!names) return false;
    std::vector<std::string> deletions;
    bool emptyParts = false;
    for (const std::string& name : *names) {
        const std::string path = cacheChild(standard, name);
        struct stat status {};
        if (::lstat(RawFilePath::system(path).c_str(), &status) != 0 || status.st_uid != ::getuid()) return false;
        // A parts folder that has contents or cannot be listed falls through to the regular-file
        // test below, which refuses it.
        if (name == "parts" && S_ISDIR(status.st_mode)) {
            const auto inside = RawFilePath::names(path);
            if (inside && inside->empty()) {
                emptyParts = true;
                continue;
            }
        }
        if (!S_ISREG(status.st_mode)) return false;
        constexpr std::string_view temporaryPrefix = ".auren-manifest-";
        constexpr std::string_view temporarySuffix = ".tmp";
        // The name must be longer than prefix and suffix together, 16 + 4 characters, so that the
        // two cannot overlap and the length of the middle cannot wrap below zero. With a UUID of
        // 36 characters the whole name has 56.
        const bool temporaryManifest =
            name.size() > temporaryPrefix.size() + temporarySuffix.size() && name.rfind(temporaryPrefix, 0) == 0 &&
            name.compare(name.size() - temporarySuffix.size(), temporarySuffix.size(), temporarySuffix) == 0 &&
            UUID::parse(std::string_view(name).substr(temporaryPrefix.size(),
                                                      name.size() - temporaryPrefix.size() - temporarySuffix.size()));
        if (name != "source.txt" && !temporaryManifest) return false;
        deletions.push_back(path);
    }
    // Single results are not checked: if anything remains, or was added since the listing,
    // removing the folder itself fails and the answer is false.
    for (const std::string& path : deletions) env.files.remove(AT_FDCWD, RawFilePath::system(path).c_str(), 0);
    if (emptyParts) env.files.remove(AT_FDCWD, RawFilePath::system(cacheChild(standard, "parts")).c_str(), AT_REMOVEDIR);
    return env.files.remove(AT_FDCWD, RawFilePath::system(standard).c_str(), AT_REMOVEDIR) == 0;
}

std::optional<std::string> stagingKey(std::string_view name) {
    if (name.substr(0, stagingPrefix.size()) != stagingPrefix) return std::nullopt;
    const std::string_view rest = name.substr(std::min(name.size(), stagingPrefix.size()));
    // 101 is 64 key digits, a hyphen and the 36 characters of a UUID, which puts the hyphen at 64
    // and the UUID at 65.
    if (rest.size() != 101) return std::nullopt;
    const std::string_view key = rest.substr(0, 64);
    if (!isCacheKeyHex(key) || rest[64] != '-' || !UUID::parse(rest.substr(65))) return std::nullopt;
    return std::string(key);
}

}  // namespace ReadingCache

}  // namespace auren
