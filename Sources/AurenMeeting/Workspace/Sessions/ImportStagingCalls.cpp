/*
 * Fills the record through which an import staging reaches the disk and the clock. `from` routes
 * the calls through the file steps and clock of one environment, while the static functions go
 * straight to the host and serve as the record's defaults. Both routes hand the arguments on
 * unchanged and add only the rename flags.
 */
#include "AurenMeeting/Workspace/Sessions/ImportStagingCalls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "AurenCore/Env/FileSteps.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

ImportStagingCalls ImportStagingCalls::from(const SystemEnv& env) {
    // A reference into `env`, so the lambdas below, and copies of the record, still reach
    // `env.files` after this function returns.
    const FileSteps& files = env.files;
    // `env` has no default and must be given here. The other members start as the host's calls, so
    // one left unassigned below would bypass the environment.
    ImportStagingCalls calls{.env = env};
    calls.renameNoReplace = [&files](int fromFolder, const char* from, int toFolder, const char* to) {
        return files.rename(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
    };
    calls.renameAt = [&files](int fromFolder, const char* from, int toFolder, const char* to) {
        return files.rename(fromFolder, from, toFolder, to, 0);
    };
    calls.makeFolder = [&files](int folder, const char* name, mode_t mode) {
        return files.makeFolder(folder, name, mode);
    };
    calls.unlinkAt = [&files](int folder, const char* name, int flags) { return files.remove(folder, name, flags); };
    calls.createFile = [&files](int folder, const char* name, int flags, mode_t mode) {
        return files.open(folder, name, flags, mode);
    };
    calls.write = [&files](int fd, const void* bytes, std::size_t count) { return files.write(fd, bytes, count); };
    calls.sync = [&files](int fd) { return files.fsync(fd); };
    calls.lock = [&files](int fd, int operation) { return files.lock(fd, operation); };
    // The clock is read at each call, not once when the record is made.
    calls.wallNow = [&env] { return env.wallNow(); };
    calls.env = env;
    return calls;
}

int ImportStagingCalls::systemRenameNoReplace(int fromFolder, const char* from, int toFolder, const char* to) {
    // With this flag a `to` that already exists fails the rename with EEXIST and stays as it was.
    return FileSteps::systemRename(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
}

int ImportStagingCalls::systemRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
    // Without flags, an existing file at `to` is replaced in one step.
    return FileSteps::systemRename(fromFolder, from, toFolder, to, 0);
}

int ImportStagingCalls::systemMakeFolder(int folder, const char* name, mode_t mode) {
    return FileSteps::systemMakeFolder(folder, name, mode);
}

int ImportStagingCalls::systemUnlinkAt(int folder, const char* name, int flags) {
    return FileSteps::systemRemove(folder, name, flags);
}

int ImportStagingCalls::systemCreateFile(int folder, const char* name, int flags, mode_t mode) {
    return FileSteps::systemOpen(folder, name, flags, mode);
}

ssize_t ImportStagingCalls::systemWrite(int fd, const void* bytes, std::size_t count) {
    return FileSteps::systemWrite(fd, bytes, count);
}

int ImportStagingCalls::systemSync(int fd) { return FileSteps::systemFsync(fd); }

int ImportStagingCalls::systemLock(int fd, int operation) { return FileSteps::systemLock(fd, operation); }

Date ImportStagingCalls::systemWallNow() { return SystemEnv::systemWallNow(); }

}  // namespace auren
