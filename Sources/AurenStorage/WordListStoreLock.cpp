/*
 * Runs a piece of work while holding an exclusive flock on a file inside a private folder. The
 * folder is made first, then opened, and the lock file is opened relative to that descriptor. The
 * factories differ only in the file name and the words used in messages.
 */
#include "AurenStorage/WordListStoreLock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "AurenCore/AurenError.hpp"
#include "AurenStorage/AtomicFile.hpp"
#include "AurenStorage/SystemError.hpp"
#include "AurenStorage/UniqueFD.hpp"

namespace auren {

WordListStoreLock WordListStoreLock::words() { return {"words.json.lock", "word list"}; }

WordListStoreLock WordListStoreLock::pronunciations() { return {"pronunciations.json.lock", "pronunciation list"}; }

void WordListStoreLock::run(const std::filesystem::path& folder, const std::function<void()>& body) const {
    AtomicFile::ensurePrivateDirectory(folder);
    // The folder is reached through the same link-refusing chain as the list.
    auto opened = AtomicFile::openFolder(folder, false);
    // An empty result carries no error number of its own, so the folder is reported as missing.
    if (!opened) throw AurenError::io("Cannot open the " + subject + " lock: " + systemReason(ENOENT) + ".");
    UniqueFD lock(::openat(opened->get(), fileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) throw AurenError::io("Cannot open the " + subject + " lock: " + systemReason(errno) + ".");
    opened->reset();

    // Blocks until the lock is free. A signal may interrupt the wait, which then simply starts
    // again.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) throw AurenError::io("Cannot lock the " + subject + ": " + systemReason(errno) + ".");
    }
    // Declared after `lock`, so it is destroyed first: the unlock happens while the descriptor is
    // still open, also when the body throws.
    struct Release {
        int fd;
        ~Release() { ::flock(fd, LOCK_UN); }
    } release{lock.get()};
    body();
}

}  // namespace auren
