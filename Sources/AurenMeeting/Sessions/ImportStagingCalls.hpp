#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

#include "AurenCore/Base/ThreadLocalScope.hpp"

namespace auren {

// The system calls through which the import staging folder changes the disk
// or waits. Each bound function stands in for its call (same arguments; -1
// with errno set, or the call's own result); an unbound one is the real call.
// A binding holds on the thread that makes it (ImportStagingCallsScope); the
// system itself never binds one.
struct ImportStagingCalls {
    // renameat2 with RENAME_NOREPLACE.
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> renameNoReplace{};
    // renameat.
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to)> renameAt{};
    // mkdirat.
    std::function<int(int folder, const char* name, mode_t mode)> makeFolder{};
    // unlinkat.
    std::function<int(int folder, const char* name, int flags)> unlinkAt{};
    // openat with O_CREAT (the lock and marker files).
    std::function<int(int folder, const char* name, int flags, mode_t mode)> createFile{};
    // write.
    std::function<ssize_t(int fd, const void* bytes, std::size_t count)> write{};
    // fsync.
    std::function<int(int fd)> sync{};
    // flock.
    std::function<int(int fd, int operation)> lock{};

    // The calls as bound on the calling thread, else the real ones.
    static int callRenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to);
    static int callRenameAt(int fromFolder, const char* from, int toFolder, const char* to);
    static int callMakeFolder(int folder, const char* name, mode_t mode);
    static int callUnlinkAt(int folder, const char* name, int flags);
    static int callCreateFile(int folder, const char* name, int flags, mode_t mode);
    static ssize_t callWrite(int fd, const void* bytes, std::size_t count);
    static int callSync(int fd);
    static int callLock(int fd, int operation);
};

struct ImportStagingCallsTag;
using ImportStagingCallsScope = ThreadLocalScope<ImportStagingCallsTag, ImportStagingCalls>;

}  // namespace auren
