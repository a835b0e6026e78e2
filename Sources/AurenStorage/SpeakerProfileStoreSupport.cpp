/*
 * Gives the people store its low-level pieces: the token rule, an exclusive lock on a file, the
 * cutting of a journal into lines and the backup mark. The lock lives in the descriptor that
 * acquireLock returns, so the caller keeps it open while working and hands it to unlockAndClose at
 * the end.
 */
#include "AurenStorage/SpeakerProfileStoreSupport.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <thread>

#include "AurenCore/AurenError.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenStorage/AtomicFile.hpp"
#include "AurenStorage/SystemError.hpp"

namespace auren::PeopleStoreSupport {

namespace {

constexpr std::chrono::milliseconds pollInterval{20};

UniqueFD openLockFile(const std::string& name, int folder) {
    UniqueFD fd;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // O_CLOEXEC matters for the lock: flock belongs to the open file, so a program started
        // meanwhile would otherwise inherit it and keep it held. O_NONBLOCK keeps the open from
        // waiting on a special file, which the fstat check then refuses.
        fd.reset(::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
        // Only ENOENT is tried again, four attempts in all; other errors leave at once with errno
        // intact for the message.
        if (fd || errno != ENOENT) break;
    }
    if (!fd) throw AurenError::io("Cannot open the session lock: " + systemReason(errno) + ".");
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw AurenError::io("Cannot open the session lock: " + systemReason(errno) + ".");
    }
    if (!S_ISREG(status.st_mode)) throw AurenError::invalidInput("The session lock " + name + " is not a regular file.");
    return fd;
}

}  // namespace

bool validToken(std::string_view value) noexcept {
    if (value.empty()) return false;
    for (const char c : value) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '_') return false;
    }
    return true;
}

std::optional<UniqueFD> acquireLock(const std::string& name, int folder, std::chrono::nanoseconds timeout) {
    UniqueFD fd = openLockFile(name, folder);
    const auto deadline = BootClock::now() + std::max(timeout, std::chrono::nanoseconds::zero());
    while (true) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) throw AurenError::io("Cannot lock the session: " + systemReason(errno) + ".");
        const auto now = BootClock::now();
        // The clock is tested after an attempt, so a zero time-out still gets one. With 50 ms the
        // attempts fall at about 0, 20, 40 and 50 ms, as the last sleep is cut to what remains.
        if (now >= deadline) return std::nullopt;
        // A sleep cut short by a signal simply leads to the next attempt.
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(deadline - now, pollInterval));
    }
}

void unlockAndClose(UniqueFD fd) noexcept {
    if (!fd) return;
    if (::flock(fd.get(), LOCK_UN) != 0) {
        AtomicFile::log().error("Cannot unlock a session lock: %{public}s", {systemReason(errno)});
    }
    fd.reset();
}

// The lines are views into `data`, which must outlive them. "a\n\nb" gives "a" and an empty line
// and sets tornTail; empty input gives no lines and no torn tail.
JournalLineSplit splitLines(std::string_view data) {
    JournalLineSplit split;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos) {
            split.tornTail = true;
            break;
        }
        split.lines.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return split;
}

void excludeFromBackup(int descriptor, const std::string& name) {
    static constexpr char attribute[] = "user.xdg.robots.backup";
    static constexpr char value[] = "false";
    // The size leaves out the terminating zero, so the stored value is the five bytes of "false".
    if (::fsetxattr(descriptor, attribute, value, sizeof value - 1, 0) == 0) return;
    if (errno == ENOTSUP || errno == EOPNOTSUPP) return;
    throw AurenError::io("Cannot exclude " + name + " from backups: " + systemReason(errno) + ".");
}

}  // namespace auren::PeopleStoreSupport
