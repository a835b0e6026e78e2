#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace auren {

struct FileHooks;

// The file steps every durable write comes down to, each one system call
// with that call's arguments and answer (-1 with errno set on failure). A
// record made with no changes holds the host's calls; a test replaces the
// ones it watches or fails.
struct FileSteps {
    // openat(folder, name, flags, mode).
    std::function<int(int folder, const char* name, int flags, mode_t mode)> open = systemOpen;
    // write(fd, bytes, count): the bytes written.
    std::function<ssize_t(int fd, const void* bytes, std::size_t count)> write = systemWrite;
    // fsync(fd).
    std::function<int(int fd)> fsync = systemFsync;
    // renameat2(fromFolder, from, toFolder, to, flags); with flags 0 the
    // plain replacing rename (renameat), which every file system has.
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)> rename =
        systemRename;
    // linkat(fromFolder, from, toFolder, to, flags): a second name for a
    // file, which never replaces an entry that is there.
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to, int flags)> link = systemLink;
    // unlinkat(folder, name, flags).
    std::function<int(int folder, const char* name, int flags)> remove = systemRemove;
    // mkdirat(folder, name, mode).
    std::function<int(int folder, const char* name, mode_t mode)> makeFolder = systemMakeFolder;
    // flock(fd, operation): takes, tries (LOCK_NB) or gives back the lock of
    // fd's open file.
    std::function<int(int fd, int operation)> lock = systemLock;
    // The storage layer's test seams (AurenStorage/Files/AtomicFileHooks.hpp);
    // none on the host.
    std::shared_ptr<const FileHooks> hooks{};

    // The host's system calls.
    static FileSteps system() { return FileSteps{}; }

    static int systemOpen(int folder, const char* name, int flags, mode_t mode);
    static ssize_t systemWrite(int fd, const void* bytes, std::size_t count);
    static int systemFsync(int fd);
    static int systemRename(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags);
    static int systemLink(int fromFolder, const char* from, int toFolder, const char* to, int flags);
    static int systemRemove(int folder, const char* name, int flags);
    static int systemMakeFolder(int folder, const char* name, mode_t mode);
    static int systemLock(int fd, int operation);
};

}  // namespace auren
