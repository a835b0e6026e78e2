/*
 * Supplies the real calls behind the import staging folder's replaceable ones. All but the lock go
 * through the file functions of the host's SystemEnv; the lock calls flock directly.
 */
#include "AurenMeeting/Sessions/ImportStagingCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// With RENAME_NOREPLACE the kernel checks and renames in one step, so an existing target makes the
// call fail and stays untouched.
int ImportStagingCalls::systemRenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    return SystemEnv::host().files.rename(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

int ImportStagingCalls::systemRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
    // Without flags, a rename replaces an existing target file.
    return SystemEnv::host().files.rename(fromFolder, from, toFolder, to, 0);
}

int ImportStagingCalls::systemMakeFolder(int folder, const char* name, mode_t mode) {
    return SystemEnv::host().files.makeFolder(folder, name, mode);
}

int ImportStagingCalls::systemUnlinkAt(int folder, const char* name, int flags) {
    return SystemEnv::host().files.remove(folder, name, flags);
}

int ImportStagingCalls::systemCreateFile(int folder, const char* name, int flags, mode_t mode) {
    return SystemEnv::host().files.open(folder, name, flags, mode);
}

ssize_t ImportStagingCalls::systemWrite(int fd, const void* bytes, std::size_t count) {
    return SystemEnv::host().files.write(fd, bytes, count);
}

int ImportStagingCalls::systemSync(int fd) { return SystemEnv::host().files.fsync(fd); }

// Waits until the lock is free unless operation includes LOCK_NB.
int ImportStagingCalls::systemLock(int fd, int operation) { return ::flock(fd, operation); }

}  // namespace auren
