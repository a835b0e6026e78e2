#include "AurenMeeting/Sessions/ImportStagingCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

namespace {
const ImportStagingCalls* importStagingBoundCalls() noexcept { return ImportStagingCallsScope::current(); }
}  // namespace

int ImportStagingCalls::callRenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->renameNoReplace) return bound->renameNoReplace(fromFolder, from, toFolder, to);
    return SystemEnv::host().files.rename(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

int ImportStagingCalls::callRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->renameAt) return bound->renameAt(fromFolder, from, toFolder, to);
    return SystemEnv::host().files.rename(fromFolder, from, toFolder, to, 0);
}

int ImportStagingCalls::callMakeFolder(int folder, const char* name, mode_t mode) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->makeFolder) return bound->makeFolder(folder, name, mode);
    return SystemEnv::host().files.makeFolder(folder, name, mode);
}

int ImportStagingCalls::callUnlinkAt(int folder, const char* name, int flags) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->unlinkAt) return bound->unlinkAt(folder, name, flags);
    return SystemEnv::host().files.remove(folder, name, flags);
}

int ImportStagingCalls::callCreateFile(int folder, const char* name, int flags, mode_t mode) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->createFile) return bound->createFile(folder, name, flags, mode);
    return SystemEnv::host().files.open(folder, name, flags, mode);
}

ssize_t ImportStagingCalls::callWrite(int fd, const void* bytes, std::size_t count) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->write) return bound->write(fd, bytes, count);
    return SystemEnv::host().files.write(fd, bytes, count);
}

int ImportStagingCalls::callSync(int fd) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->sync) return bound->sync(fd);
    return SystemEnv::host().files.fsync(fd);
}

int ImportStagingCalls::callLock(int fd, int operation) {
    const auto* bound = importStagingBoundCalls();
    if (bound != nullptr && bound->lock) return bound->lock(fd, operation);
    return ::flock(fd, operation);
}

}  // namespace auren
