/*
 * Runs a piece of work while no other thread or process that uses this lock can change the store.
 * A mutex comes first, then a lock on a file in the folder or, where the volume has no such locks,
 * a reservation. The mutex is not recursive, so the work passed in must not call run again.
 */
#include "AurenContent/ReadingLibrary/ReadingLibraryLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>

#include "AurenContent/ReadingLocks/ReadingOutputReservation.hpp"
#include "AurenContent/ReadingPaths/RawFilePath.hpp"
#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenStorage/Files/FileLock.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

namespace ReadingLibraryLock {

namespace {

// The mutex is made on first use, which C++ guarantees happens once even when threads race, and
// one instance serves every folder.
std::mutex& libraryProcessLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

void run(const SystemEnv& env, const std::string& folder, const std::string& index,
         const std::function<void()>& body) {
    const std::lock_guard process(libraryProcessLock());
    FileLock::requireOwnFolder(RawFilePath::system(folder), "Reading list", env);
    const std::string path = folder + "/" + lockName;
    const auto unlocked = [&](int error) {
        return AurenError::io("Could not lock the Reading list (" + path + "): " + systemReason(error));
    };
    // The lock file is left in place afterwards. If it were deleted, a waiting process could lock
    // the old file while another locked a new one, and both would go ahead.
    UniqueFD file(env.files.open(AT_FDCWD, RawFilePath::system(path).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!file) throw unlocked(errno);
    const auto& lockCall = ReadingOverrides::current().lockCall;
    for (;;) {
        const int result = lockCall ? lockCall(path, file.get()) : env.files.lock(file.get(), LOCK_EX);
        if (result == 0) break;
        // errno is copied at once, before later calls can change it.
        const int error = errno;
        if (error == EINTR) continue;
        if (error == ENOTSUP || error == EOPNOTSUPP) {
            std::unique_ptr<ReadingOutputReservation> reservation;
            // This try covers only the acquiring, so an error from the work itself is not mistaken
            // for a busy list.
            try {
                reservation = ReadingOutputReservation::acquire(env, folder + "/" + reservationName, index);
            } catch (const std::exception& failure) {
                throw AurenError::unavailable(
                    "The Reading list is being saved by another copy of Murmel, so it was not saved now: " +
                    std::string(failure.what()));
            }
            try {
                body();
            } catch (...) {
                reservation->release();
                throw;
            }
            reservation->release();
            return;
        }
        throw unlocked(error);
    }
    try {
        body();
    } catch (...) {
        // Unlocking by hand frees the lock even if a forked child still has a copy of the
        // descriptor, which would otherwise keep it held.
        env.files.lock(file.get(), LOCK_UN);
        throw;
    }
    env.files.lock(file.get(), LOCK_UN);
}

}  // namespace ReadingLibraryLock

}  // namespace auren
