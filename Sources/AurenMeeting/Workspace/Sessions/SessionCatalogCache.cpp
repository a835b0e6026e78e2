/*
 * Remembers, by folder path, the last settled row of each session and the directory listings of
 * its last walk, in two maps under one mutex. Rows are checked for stamp, liveness and age before
 * they are handed out; listings are returned unchecked, so their user must compare them with the
 * folder.
 */
#include "AurenMeeting/Workspace/Sessions/SessionCatalogCache.hpp"

#include <chrono>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

namespace {

constexpr std::chrono::seconds catalogCacheLifetime{600};

}  // namespace

void SessionCatalogCache::keep(const std::unordered_set<std::string>& paths) {
    const MutexLock lock(mutex_);
    // Both maps are pruned under one lock, so no other thread sees a folder dropped from only one
    // of them.
    std::erase_if(entries_, [&](const auto& entry) { return !paths.contains(entry.first); });
    std::erase_if(listings_, [&](const auto& entry) { return !paths.contains(entry.first); });
}

std::optional<SessionSummary> SessionCatalogCache::lookup(const std::filesystem::path& folder, std::int64_t stamp,
                                                          RecorderLiveness liveness, Date now) const {
    const MutexLock lock(mutex_);
    const auto found = entries_.find(folder.native());
    if (found == entries_.end()) return std::nullopt;
    const Entry& entry = found->second;
    if (entry.stamp != stamp || entry.liveness != liveness) return std::nullopt;
    const auto age = now - entry.readAt;
    // A row read at second 1000 serves from 1000 to just before 1600. A negative age, from a clock
    // set back, is a miss too.
    if (age < Date::duration::zero() || age >= catalogCacheLifetime) return std::nullopt;
    return entry.summary;
}

void SessionCatalogCache::store(const SessionSummary& row, const std::filesystem::path& folder, std::int64_t stamp,
                                Date now) {
    const bool settled = isSettled(row);
    const MutexLock lock(mutex_);
    if (settled) {
        entries_.insert_or_assign(folder.string(), Entry{stamp, row.liveness, now, row});
    } else {
        // An unsettled row also drops the older one, which would otherwise remain available to
        // `lookup`.
        entries_.erase(folder.string());
    }
}

bool SessionCatalogCache::isSettled(const SessionSummary& row) {
    // A live recorder can still change the row, and a row with a problem is read afresh each time
    // instead of repeating the problem from memory.
    return (row.liveness == RecorderLiveness::exited || row.liveness == RecorderLiveness::dead) &&
           row.state != SessionState::damaged && row.speakerState != SpeakerLabelState::unreadable &&
           !row.transcriptProblem && !row.metadataProblem && !row.exportsProblem && !row.summaryProblem;
}

std::shared_ptr<const FolderListings> SessionCatalogCache::listings(const std::filesystem::path& folder) const {
    const MutexLock lock(mutex_);
    const auto found = listings_.find(folder.native());
    return found == listings_.end() ? nullptr : found->second;
}

void SessionCatalogCache::storeListings(const std::filesystem::path& folder,
                                        std::shared_ptr<const FolderListings> listings) {
    // Declared before the lock, so it is destroyed after the unlock; freeing a large old listing
    // then holds up no other thread.
    std::shared_ptr<const FolderListings> replaced;  // let go of outside the lock
    const MutexLock lock(mutex_);
    replaced = std::exchange(listings_[folder.native()], std::move(listings));
}

std::size_t SessionCatalogCache::count() const {
    const MutexLock lock(mutex_);
    return entries_.size();
}

}  // namespace auren
