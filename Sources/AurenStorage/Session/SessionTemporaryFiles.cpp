/*
 * Clears leftover temporary files from a session folder and its fixed set of subfolders, but only
 * while the locks that cover them are held. The full sweep runs inside the caller's processing
 * lease and takes three file locks in turn; the exports sweep takes just the writer lock. A busy
 * lock ends either one early, with its name in the result and nothing removed. Locks and removals
 * work from one open descriptor of the session folder, and scope exit gives the locks back on
 * every path, exceptions included.
 */
#include "AurenStorage/Session/SessionTemporaryFiles.hpp"

#include <optional>
#include <utility>

#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/FolderChain.hpp"
#include "AurenStorage/Files/TemporaryFileName.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionLockFile.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren::SessionTemporaryFiles {

namespace {

constexpr const char* speakerLock = ".speakers.lock";

// A session lock held until this goes away.
struct HeldLock {
    // Empty when the lock was busy; the sweeps test this before they touch a file.
    std::optional<UniqueFD> fd;
    const SystemEnv& env;
    HeldLock(std::optional<UniqueFD> taken, const SystemEnv& env) : fd(std::move(taken)), env(env) {}
    // A copy would release the same lock a second time, so the holder stays where it was made.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() {
        if (fd) SessionLockFile::unlockAndClose(std::move(*fd), env);
    }
};

// Gives the folder's name for messages: {"speakers", "runs"} becomes "speakers/runs", and an empty
// list becomes "the session folder".
std::string placeName(const std::vector<std::string>& components) {
    if (components.empty()) return "the session folder";
    std::string joined;
    for (const auto& component : components) joined += (joined.empty() ? "" : "/") + component;
    return joined;
}

}  // namespace

const std::vector<std::vector<std::string>>& folders() {
    static const std::vector<std::vector<std::string>> all{
        {},
        {"transcripts"},
        {"exports"},
        {"derived"},
        {"speakers"},
        {"speakers", "runs"},
        {"speakers", "voice"},
        {"speakers", "recognition"},
        {"echo"},
    };
    return all;
}

Sweep sweep(ProcessingLease& lease, std::chrono::nanoseconds speakerLockWait, const SystemEnv& env) {
    const std::filesystem::path session = lease.session();
    return lease.withUse(session, [&] {
        // Declared before the locks, so it is closed after they are released.
        const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
        // The order session deletion takes them in: the lease, the writer, the speakers.
        const HeldLock writer{SessionLockFile::acquire(SessionLockFile::writerLock, folder.get(),
                                                       std::chrono::nanoseconds::zero(), env),
                              env};
        if (!writer.fd) return Sweep{.busyLock = SessionLockFile::writerLock};
        const HeldLock speakers{SessionLockFile::acquire(speakerLock, folder.get(), speakerLockWait, env), env};
        // Returning here also releases the writer lock, through its holder's destructor.
        if (!speakers.fd) return Sweep{.busyLock = speakerLock};
        // The live corrections' lock, named after their file as every file lock is.
        const std::string hintsLock = SessionPaths::liveHints(session).filename().string() + ".lock";
        const HeldLock hints{SessionLockFile::acquire(hintsLock, folder.get(), std::chrono::nanoseconds::zero(), env),
                             env};
        if (!hints.fd) return Sweep{.busyLock = hintsLock};

        Sweep done;
        for (const auto& components : folders()) {
            std::filesystem::path url = session;
            for (const auto& component : components) url /= component;
            const std::string place = placeName(components);
            // The session folder is already open, so its own descriptor serves and no subfolder is
            // opened.
            if (components.empty()) {
                done.removed += AtomicFile::removeTemporaryFiles(folder.get(), url, AtomicFile::isTemporaryFileName,
                                                                 place, env);
                continue;
            }
            const auto opened =
                AtomicFile::openFolder(components, folder.get(), session, {.syncParents = false, .env = env});
            // A subfolder that does not exist is skipped, and the sweep goes on with the next one.
            if (!opened) continue;
            done.removed +=
                AtomicFile::removeTemporaryFiles(opened->get(), url, AtomicFile::isTemporaryFileName, place, env);
        }
        return done;
    });
}

Sweep sweepExports(const std::filesystem::path& session, const SystemEnv& env) {
    const UniqueFD folder = SessionLockFile::openSessionFolder(session, env);
    const HeldLock writer{SessionLockFile::acquire(SessionLockFile::writerLock, folder.get(),
                                                   std::chrono::nanoseconds::zero(), env),
                          env};
    if (!writer.fd) return Sweep{.busyLock = SessionLockFile::writerLock};
    const std::vector<std::string> components{"exports"};
    const auto opened = AtomicFile::openFolder(components, folder.get(), session, {.syncParents = false, .env = env});
    // Zero removed and no busy lock: a missing exports folder counts as a finished sweep, unlike
    // the busy result above.
    if (!opened) return {};
    return Sweep{.removed = AtomicFile::removeTemporaryFiles(opened->get(), session / "exports",
                                                            AtomicFile::isTemporaryFileName, placeName(components),
                                                            env)};
}

}  // namespace auren::SessionTemporaryFiles
