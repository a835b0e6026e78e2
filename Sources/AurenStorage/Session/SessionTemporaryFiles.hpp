#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"

namespace auren {

class ProcessingLease;

// The temporary files (".<UUID>.tmp", AtomicFile::isTemporaryFileName) that
// writes killed midway leave in a session folder. A temporary file is only
// ever in use by the live writer that made it, and every writer of these
// folders writes under one of the session's locks: the processing lease,
// ".writer.lock" (the recorder), ".speakers.lock" (speaker labels, exports,
// the transcript publisher, the recorder's status) or "live-hints.json.lock"
// (live corrections). So a sweep holds all of them at once; any one busy and
// nothing is removed.
namespace SessionTemporaryFiles {

// The folders that get them, as components below the session folder (the
// first, empty, is the session folder itself).
const std::vector<std::vector<std::string>>& folders();

struct Sweep {
    std::int64_t removed = 0;
    // The lock that was busy, when the sweep was skipped for it.
    std::optional<std::string> busyLock;

    bool operator==(const Sweep&) const = default;
};

// Removes the leftovers of the session of `lease`, which the caller holds.
// Takes ".writer.lock" and "live-hints.json.lock" without waiting and the
// speaker lock waiting up to `speakerLockWait`; each removal is a storage
// step (a fault plan sees "unlink <name>") and each folder that lost a file
// is flushed. A missing folder holds none. Throws what the file layer throws
// ("Cannot remove a leftover temporary file in <folder>: <reason>.", "Cannot
// save folder <name>: <reason>.") and the lease's refusal of a session folder
// that was replaced.
Sweep sweep(ProcessingLease& lease, std::chrono::nanoseconds speakerLockWait,
            const SystemEnv& env);

// For a writer holding the session's speaker lock but not the lease (a
// speaker edit, a rewrite of the export files): removes the leftovers of
// exports/, whose files are only written under that lock or, for the
// transcript's plain copies, the recorder's ".writer.lock". That lock is
// taken without waiting; busy, nothing is removed. Steps, flush and errors
// as sweep's; a missing folder holds none.
Sweep sweepExports(const std::filesystem::path& session, const SystemEnv& env);

}  // namespace SessionTemporaryFiles

}  // namespace auren
