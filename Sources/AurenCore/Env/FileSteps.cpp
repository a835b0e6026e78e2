/*
 * Forwards each step to one system call and returns its result unchanged, so a failure is -1 with
 * the reason in `errno`, and an interrupted call is not repeated.
 */
#include "AurenCore/Env/FileSteps.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace auren {

int FileSteps::systemOpen(int folder, const char* name, int flags, mode_t mode) {
    return ::openat(folder, name, flags, mode);
}

// May write fewer than `count` bytes; the caller has to continue with the rest.
ssize_t FileSteps::systemWrite(int fd, const void* bytes, std::size_t count) { return ::write(fd, bytes, count); }

int FileSteps::systemFsync(int fd) { return ::fsync(fd); }

int FileSteps::systemRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    // Plain `renameat` replaces an existing target; flags such as RENAME_NOREPLACE need
    // `renameat2`.
    return flags == 0 ? ::renameat(fromFolder, from, toFolder, to) : ::renameat2(fromFolder, from, toFolder, to, flags);
}

int FileSteps::systemLink(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return ::linkat(fromFolder, from, toFolder, to, flags);
}

int FileSteps::systemRemove(int folder, const char* name, int flags) { return ::unlinkat(folder, name, flags); }

int FileSteps::systemMakeFolder(int folder, const char* name, mode_t mode) { return ::mkdirat(folder, name, mode); }

// Blocks while another holder conflicts, unless `operation` includes LOCK_NB.
int FileSteps::systemLock(int fd, int operation) { return ::flock(fd, operation); }

}  // namespace auren
