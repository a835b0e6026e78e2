// The event journal: numbered appends, the flush policy with its delayed
// flush, and the repair of a torn final line.

#include <cmath>
#include <limits>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Concurrency/CancellableSleep.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"
#include "AurenStorage/Files/AtomicFile.hpp"
#include "AurenStorage/Files/AtomicFileReading.hpp"
#include "AurenStorage/Files/JournalLines.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/SessionPaths.hpp"

namespace auren {

namespace {

// In seconds; setJournalSync caps with it, so a request for 7200 becomes 3600.
constexpr double longestInterval = 3600;

// Going through a double keeps fractions of a second: 0.25 gives 250 ms. The values passed in come
// from journalSync_, which setJournalSync keeps finite, positive and capped.
BootClock::duration seconds(double value) {
    return std::chrono::duration_cast<BootClock::duration>(std::chrono::duration<double>(value));
}

}  // namespace

void SessionArchive::recordEvent(const std::string& kind, const std::map<std::string, std::string>& details) {
    MutexLock lock(mutex_);
    requireOpen();
    if (kind.empty()) throw AurenError::invalidInput("Event kind is empty.");
    // The largest number is never given to an event, so the increment at the end cannot overflow.
    if (nextSequence_ == std::numeric_limits<std::int64_t>::max()) {
        throw AurenError::incomplete("The event journal has no sequence numbers left.");
    }
    // Must come before the append: a new line written after a torn tail would run on from it.
    repairJournalIfNeeded();

    ArchiveEvent event;
    event.sequence = nextSequence_;
    event.at = env_.get().wallNow();
    event.kind = kind;
    event.details = details;
    const std::string line = AurenJSON::line(event);
    const auto journal = SessionPaths::events(directory_);

    if (!journalSync_.isInterval()) {
        AtomicFile::append(line, journal, 0600, true, env_);
    } else {
        const auto now = BootClock::now();
        // With an interval of 5 s and the last sync at 100 s, an event at 103 s is not due and one
        // at 105 s is. With no sync yet, the first event is flushed at once.
        const bool due = !lastJournalSync_ || now - *lastJournalSync_ >= seconds(journalSync_.seconds);
        if (!due && !immediateSyncKinds().contains(kind)) {
            AtomicFile::append(line, journal, 0600, false, env_);
            journalDirty_ = true;
            // A pending task is left alone, because its sync will cover this line too.
            if (!journalFlushTask_) rescheduleJournalFlush();
        } else {
            AtomicFile::append(line, journal, 0600, true, env_);
            journalSynced(now);
        }
    }
    // Reached only once the append has returned, so an event that throws leaves its number for the
    // next one.
    ++nextSequence_;
}

void SessionArchive::setJournalSync(JournalSync sync) noexcept {
    MutexLock lock(mutex_);
    if (sync.isInterval() && std::isfinite(sync.seconds) && sync.seconds > 0) {
        const JournalSync capped = JournalSync::interval(std::min(sync.seconds, longestInterval));
        // An unchanged policy returns here, leaving a pending flush and its deadline as they are.
        if (journalSync_ == capped) return;
        journalSync_ = capped;
        rescheduleJournalFlush();
        return;
    }
    journalSync_ = JournalSync::everyEvent();
    cancelJournalFlush();
    // The delayed flush was just cancelled, so lines still waiting for it are synced here. A
    // failure is only logged, as this method must not throw.
    if (journalDirty_ && !closed_) {
        try {
            AtomicFile::sync(SessionPaths::events(directory_), env_);
            journalSynced(BootClock::now());
        } catch (const std::exception& error) {
            log().error("Cannot sync the event journal: %{public}s", {error.what()});
        }
    }
}

void SessionArchive::journalSynced(BootClock::time_point at) {
    journalDirty_ = false;
    lastJournalSync_ = at;
    journalFlushFailedAt_.reset();
    cancelJournalFlush();
}

// A task already past its sleep may be waiting for mutex_, where cancelling no longer stops it.
// Raising the generation makes flushJournalIfDirty turn it away, so the count rises even when
// there is no task handle.
void SessionArchive::cancelJournalFlush() {
    if (journalFlushTask_) {
        journalFlushTask_->cancel();
        journalFlushTask_.reset();
    }
    ++journalFlushGeneration_;
}

void SessionArchive::rescheduleJournalFlush() {
    cancelJournalFlush();
    if (!journalDirty_ || closed_ || !journalSync_.isInterval()) return;
    // With a 10 s interval and the last sync at 100 s, a line written at 104 s is flushed at 110
    // s. If that flush fails, the next try is at 120 s; counting from the old sync would give a
    // deadline already past and retry without pause.
    const auto base = journalFlushFailedAt_ ? *journalFlushFailedAt_
                      : lastJournalSync_    ? *lastJournalSync_
                                            : BootClock::now();
    const auto deadline = base + seconds(journalSync_.seconds);
    const std::uint64_t generation = ++journalFlushGeneration_;
    // The flush runs in the writer's environment (flushJournalIfDirty), on
    // whichever thread the pool gives it.
    journalFlushTask_ = startTask(WorkerPool::current(),
                                  [archive = weak_from_this(), deadline, generation](std::stop_token token) {
                                      if (!sleepUntil(deadline, token)) return;
                                      // The weak pointer is locked only after the sleep, so a
                                      // waiting flush does not keep the archive alive.
                                      if (const auto alive = archive.lock()) alive->flushJournalIfDirty(generation);
                                  });
}

void SessionArchive::flushJournalIfDirty(std::uint64_t generation) {
    MutexLock lock(mutex_);
    if (generation != journalFlushGeneration_) return;
    // Dropped first because this is the running task's own handle: the cancel inside journalSynced
    // or rescheduleJournalFlush would otherwise hit it.
    journalFlushTask_.reset();
    if (!journalDirty_ || closed_) return;
    try {
        AtomicFile::sync(SessionPaths::events(directory_), env_);
        journalSynced(BootClock::now());
    } catch (const std::exception& error) {
        journalFlushFailedAt_ = BootClock::now();
        rescheduleJournalFlush();
        log().error("Cannot sync the event journal: %{public}s", {error.what()});
    }
}

void SessionArchive::repairJournalIfNeeded() {
    if (!journalNeedsRepair_) return;
    if (JournalLines::repairTornTail(SessionPaths::events(directory_),
                                     directory_ / ("events.torn-" + newUUIDString() + ".jsonl"), journalByteLimit,
                                     env_)) {
        log().notice("Repaired a torn event journal in session %{public}s; backup kept", {id_});
    }
    // Cleared only after the repair returns; if it throws, the next event tries again.
    journalNeedsRepair_ = false;
}

}  // namespace auren
