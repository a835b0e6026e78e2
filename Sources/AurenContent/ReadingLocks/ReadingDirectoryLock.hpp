#pragma once

#include <memory>
#include <string>

#include "AurenCore/Env/FileSteps.hpp"
#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

// One held lock of a reading cache folder: an advisory flock on
// ".auren-reading-<key>.lock" beside the folder, so that only one process
// at a time works in it. Taking it never waits: a busy lock fails at once.
// The lock is given back when the object goes away (or the process ends);
// the lock file stays for later readings.
class ReadingDirectoryLock {
public:
    // 64 lower-case hexadecimal digits: the SHA-256 of the folder's path key
    // (under the collision rule) of its standardised path.
    static std::string key(const std::string& directory);

    // Locks a cache folder; unavailable "Reading directory is already being
    // rendered: <directory>" while another holds it.
    static std::unique_ptr<ReadingDirectoryLock> acquire(const SystemEnv& env, const std::string& directory);

    // Locks the lock file `name` in `folder`; `busy` is the message when
    // another open file holds it. Fails with AurenError io when the file
    // cannot be opened, is not a regular file of this user or cannot be
    // locked.
    static std::unique_ptr<ReadingDirectoryLock> acquire(const SystemEnv& env, const std::string& name,
                                                         const std::string& folder, const std::string& busy);

    ReadingDirectoryLock(FileSteps files, int descriptor);
    ~ReadingDirectoryLock();
    ReadingDirectoryLock(const ReadingDirectoryLock&) = delete;
    ReadingDirectoryLock& operator=(const ReadingDirectoryLock&) = delete;

    int descriptor() const noexcept { return descriptor_; }

private:
    const FileSteps files_;
    const int descriptor_;
};

}  // namespace auren
