/*
 * Plays a speech file while holding a per-user lock file, so that playbacks sharing this lock take
 * turns, across processes too. play() checks the file, acquires the lock by polling, runs a player
 * to its end and gives the lock back on every way out. A lock not gained in time is an ordinary
 * result, while a stop is thrown as CancellationError.
 */
#include "AurenSynthesis/Playback/SpeechPlayback.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenStorage/Files/PrivateTemporaryFolder.hpp"
#include "AurenStorage/Files/SystemError.hpp"
#include "AurenSynthesis/Playback/PulseFilePlayer.hpp"

namespace auren::SpeechPlayback {

namespace {

constexpr const char* playbackLockNotOurs = "Playback lock is not a regular file owned by this user.";

struct HostPlayer final : Player {
    explicit HostPlayer(const std::filesystem::path& file) : player(file) {}
    void start() override { player.start(); }
    std::int64_t playToEnd(const std::stop_token& stop) override { return player.playToEnd(stop); }
    PulseFilePlayer player;
};

UniqueFD openPlaybackLock(const std::filesystem::path& path, const SystemEnv& env) {
    UniqueFD fd(env.files.open(AT_FDCWD, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
    if (!fd) {
        // errno is saved at once, before a later call can overwrite it.
        const int error = errno;
        // A symbolic link or a folder at the lock's path is not our lock file.
        if (error == ELOOP || error == EISDIR) throw AurenError::io(playbackLockNotOurs);
        throw AurenError::io("Could not open playback lock: " + systemReason(error));
    }
    struct stat status {};
    // Checks the opened descriptor rather than the path, so the file examined is the very one that
    // gets locked.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != env.effectiveUser()) {
        throw AurenError::io(playbackLockNotOurs);
    }
    return fd;
}

}  // namespace

// User 1000 gets "auren-playback-1000.lock".
std::filesystem::path lockFile(const std::filesystem::path& folder, uid_t user) {
    return folder / ("auren-playback-" + std::to_string(user) + ".lock");
}

std::optional<UniqueFD> acquirePlaybackLock(const LockRequest& request) {
    // NaN must be refused: no comparison with it is true, so the deadline below would never be
    // reached.
    if (!std::isfinite(request.maxWait) || request.maxWait < 0) {
        throw AurenError::invalidInput("Playback maxWait must be finite and nonnegative.");
    }
    const SystemEnv& env = request.env.get();
    const auto folder =
        request.folder.empty() ? PrivateTemporaryFolder::ensure(processEnvironment(), env) : request.folder;
    UniqueFD fd = openPlaybackLock(lockFile(folder, env.effectiveUser()), env);
    const auto started = env.bootNow();
    const auto maxWait = std::chrono::duration<double>(request.maxWait);
    const auto waited = [&] { return std::chrono::duration<double>(env.bootNow() - started); };
    for (;;) {
        if (env.files.lock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            // The stop or the deadline may have come during the last sleep, so a lock just gained
            // is given back in either case.
            if (request.stop.stop_requested()) {
                releasePlaybackLock(std::move(fd), env);
                throw CancellationError();
            }
            // A maxWait of 0 means a single try. It is exempt here because waited() >= 0 already
            // holds, which would turn down even a lock that was free.
            if (request.maxWait > 0 && waited() >= maxWait) {
                releasePlaybackLock(std::move(fd), env);
                return std::nullopt;
            }
            return fd;
        }
        const int error = errno;
        // EWOULDBLOCK means that someone else holds the lock, the one failure worth another try.
        if (error != EWOULDBLOCK) throw AurenError::io("Could not acquire playback lock: " + systemReason(error));
        if (request.stop.stop_requested()) throw CancellationError();
        if (waited() >= maxWait) return std::nullopt;
        if (!sleepFor(lockRetryInterval, request.stop)) throw CancellationError();
    }
}

void releasePlaybackLock(UniqueFD lock, const SystemEnv& env) noexcept {
    if (!lock) return;
    // Unlocking explicitly frees the lock even if a forked child still has a duplicate of the
    // descriptor; closing alone would not.
    env.files.lock(lock.get(), LOCK_UN);
    lock.reset();
}

bool play(const PlayRequest& request) {
    struct stat status {};
    // Checked before the lock, so a wrong path fails at once instead of after a wait.
    if (::stat(request.file.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        throw AurenError::invalidInput("Speech playback file does not exist: " + request.file.string());
    }
    auto lock = acquirePlaybackLock(request.lock);
    if (!lock) return false;
    // Declared before the player and so destroyed after it, which keeps the order right when
    // start() or playToEnd() throws.
    struct Release {
        UniqueFD& fd;
        const SystemEnv& env;
        ~Release() { releasePlaybackLock(std::move(fd), env); }
    } release{*lock, request.lock.env.get()};
    // The player goes (and its sound stops) before the lock is given back.
    std::unique_ptr<Player> player =
        request.openPlayer ? request.openPlayer(request.file) : std::make_unique<HostPlayer>(request.file);
    player->start();
    const std::int64_t frames = player->playToEnd(request.lock.stop);
    // The player is gone before `played` is called, but the lock is still held until that call
    // returns.
    player.reset();
    if (request.played) request.played(frames);
    return true;
}

}  // namespace auren::SpeechPlayback
