/*
 * Admits one holder at a time through a lock on a file, and records in that file who holds it.
 * `take` tries for the exclusive lock until a deadline, writes the holder and returns a `Taken`,
 * whose `release` gives the lock up. `state` probes with a shared lock and reads the record only
 * when that is refused. The lock alone decides whether the file is held, since the record stays
 * behind after a release.
 */
#include "AurenMeeting/Workspace/Jobs/DeepTranscriptionLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/AurenPaths.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenCore/JSON/JSONFields.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren::DeepTranscriptionLock {

namespace {

constexpr std::size_t holderReadLimit = 4096;
constexpr std::chrono::milliseconds takeInterval{20};

// The holder recorded in an open lock file; none when empty or unreadable.
std::optional<Holder> recordedHolder(int descriptor) {
    std::string bytes(holderReadLimit, '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        // May return fewer bytes than asked, so the loop goes on from `got` until the buffer is
        // full, the file ends or a read fails.
        const ssize_t count = ::pread(descriptor, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        got += static_cast<std::size_t>(count);
    }
    bytes.resize(got);
    if (bytes.empty()) return std::nullopt;
    return AurenJSON::decodeIfValid<Holder>(bytes);
}

}  // namespace

void Taken::release() noexcept {
    const MutexLock lock(mutex_);
    // A second call stops here, so a descriptor number the system has since given to another file
    // is not closed.
    if (descriptor_ < 0) return;
    env_->files.lock(descriptor_, LOCK_UN);
    ::close(descriptor_);
    descriptor_ = -1;
}

std::shared_ptr<Taken> take(const Holder& holder, const std::filesystem::path& lockFile,
                            std::chrono::nanoseconds wait, const DeepTranscriptionLockCalls& calls) {
    const SystemEnv& env = calls.env;
    if (lockFile.has_parent_path()) AtomicFile::ensurePrivateDirectory(lockFile.parent_path(), env);
    // O_NOFOLLOW fails the open when the file itself is a link. O_CLOEXEC keeps the descriptor,
    // and the lock with it, from passing to a program this process starts.
    UniqueFD descriptor(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!descriptor) throw AurenError::io("Cannot open the deep transcription lock: " + systemReason(errno) + ".");
    const auto deadline = env.bootNow() + wait;
    for (;;) {
        // Tried before the deadline is looked at, so a zero `wait` still makes one attempt. With
        // 50 ms, attempts come at about 0, 20, 40 and 60 ms, and null is returned after the last.
        if (env.files.lock(descriptor.get(), LOCK_EX | LOCK_NB) == 0) break;
        const int error = errno;
        if (error == EINTR) continue;
        if (error != EWOULDBLOCK) {
            throw AurenError::io("Cannot take the deep transcription lock: " + systemReason(error) + ".");
        }
        if (env.bootNow() >= deadline) return nullptr;
        calls.sleep(takeInterval);
    }
    auto taken = std::make_shared<Taken>(descriptor.release(), env);
    const std::string record = AurenJSON::encode(holder, false);
    int fd = -1;
    {
        MutexLock held(taken->mutex_);
        fd = taken->descriptor_;
    }
    // Without the cut, a record shorter than the last one would leave the old tail behind it.
    bool written = calls.truncate(fd, 0) == 0;
    if (written) {
        const ssize_t count = calls.writeAt(fd, record.data(), record.size(), 0);
        written = count >= 0 && static_cast<std::size_t>(count) == record.size();
    }
    if (!written) {
        const std::string reason = systemReason(errno);
        taken->release();
        throw AurenError::io("Cannot write the deep transcription lock: " + reason + ".");
    }
    return taken;
}

std::filesystem::path file() { return AurenPaths::supportRoot() / "deep-transcription.lock"; }

State state(const std::filesystem::path& lockFile, const SystemEnv& env) {
    const int descriptor = ::open(lockFile.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) return State::free();
    int result = 0;
    do {
        // Shared, so that two probes at the same moment do not take each other for a holder.
        result = env.files.lock(descriptor, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    State answer = State::free();
    if (result == 0) {
        env.files.lock(descriptor, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        // The holder can be none here: `take` has the lock before it writes the record, and a
        // probe in between can find the file empty.
        answer = State::heldBy(recordedHolder(descriptor));
    }
    ::close(descriptor);
    return answer;
}

constexpr auto deepTranscriptionLockHolderFields = AUREN_JSON_FIELDS(Holder, pid, sessionID, force, kind);

AUREN_JSON_TREE_FUNCTIONS(Holder, deepTranscriptionLockHolderFields)

}  // namespace auren::DeepTranscriptionLock

namespace auren {

int DeepTranscriptionLockCalls::systemTruncate(int fd, off_t length) { return ::ftruncate(fd, length); }

// Leaves the file position alone and may write less than `count`, which `take` treats as a
// failure.
ssize_t DeepTranscriptionLockCalls::systemWriteAt(int fd, const void* bytes, std::size_t count, off_t offset) {
    return ::pwrite(fd, bytes, count, offset);
}

void DeepTranscriptionLockCalls::systemSleep(std::chrono::nanoseconds duration) {
    std::this_thread::sleep_for(duration);
}

}  // namespace auren
