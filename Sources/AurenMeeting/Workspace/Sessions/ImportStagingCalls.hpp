#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// The system calls through which the import staging folder changes the disk
// or waits, each with that call's arguments and answer (-1 with errno set on
// failure), and the wall clock its sweep judges a left import's age by. A
// record is made by `from`, of the caller's environment (its file steps and
// wall clock); a test passes one
// with the calls it watches or fails replaced.
struct ImportStagingCalls {
    // renameat2 with RENAME_NOREPLACE.
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> renameNoReplace =
        systemRenameNoReplace;
    // renameat.
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> renameAt = systemRenameAt;
    // mkdirat.
    std::function<int(int folder, const char* name, mode_t mode)> makeFolder = systemMakeFolder;
    // unlinkat.
    std::function<int(int folder, const char* name, int flags)> unlinkAt = systemUnlinkAt;
    // openat with O_CREAT (the lock and marker files).
    std::function<int(int folder, const char* name, int flags, mode_t mode)> createFile = systemCreateFile;
    // write.
    std::function<ssize_t(int fd, const void* bytes, std::size_t count)> write = systemWrite;
    // fsync.
    std::function<int(int fd)> sync = systemSync;
    // flock.
    std::function<int(int fd, int operation)> lock = systemLock;
    // The wall clock: "now" for the sweep that a new staging runs first.
    std::function<Date()> wallNow = systemWallNow;
    // The environment whose file layer makes the session's archive (which
    // keeps it for its later writes), takes its processing lease and removes
    // the staging's folders (its file steps and test seams); `from` sets it
    // to its `env`.
    std::reference_wrapper<const SystemEnv> env;

    // The calls of `env`: its file steps (its lock step too) and wall
    // clock. `env` is referred to, not copied: it must outlive the record.
    static ImportStagingCalls from(const SystemEnv& env);

    // The host's calls.
    static int systemRenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to);
    static int systemRenameAt(int fromFolder, const char* from, int toFolder, const char* to);
    static int systemMakeFolder(int folder, const char* name, mode_t mode);
    static int systemUnlinkAt(int folder, const char* name, int flags);
    static int systemCreateFile(int folder, const char* name, int flags, mode_t mode);
    static ssize_t systemWrite(int fd, const void* bytes, std::size_t count);
    static int systemSync(int fd);
    static int systemLock(int fd, int operation);
    static Date systemWallNow();
};

}  // namespace auren
