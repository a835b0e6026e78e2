#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenMeeting/Live/Control/RecorderLiveness.hpp"
#include "AurenMeeting/Workspace/Sessions/FolderListings.hpp"
#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

namespace auren {

// The settled rows of session folders by folder path, so that a listing
// hands out the rows of unchanged, finished, trouble-free sessions without
// reading their files again: a stored row is reused while the folder's stamp
// and the recorder's liveness stay the same and it is under ten minutes old.
// Shared by reference between threads; every call is one short critical
// section, never held while a folder is read. Nothing is persisted.
//
// Beside the rows it keeps, for any session folder, the directory listings
// of the folder's last stamp walk, so that the next walk need not read the
// directories that did not change.
class SessionCatalogCache {
public:
    SessionCatalogCache() = default;
    SessionCatalogCache(const SessionCatalogCache&) = delete;
    SessionCatalogCache& operator=(const SessionCatalogCache&) = delete;

    // Drops every entry and every listing whose folder path is not in `paths`.
    void keep(const std::unordered_set<std::string>& paths);

    // A copy of the row stored for `folder`, when its stamp and liveness
    // equal these and `now` is at least its read time and less than 600 s
    // after it; else nothing (the entry stays for the following store).
    std::optional<SessionSummary> lookup(const std::filesystem::path& folder, std::int64_t stamp,
                                         RecorderLiveness liveness, Date now) const;

    // Keeps a settled row read at `now` with the stamp computed before
    // reading it, replacing any earlier entry; an unsettled row removes the
    // folder's entry.
    void store(const SessionSummary& row, const std::filesystem::path& folder, std::int64_t stamp, Date now);

    // Whether a row may be kept: its recorder has exited or is dead, it is not
    // damaged, its speaker state is readable and it reports no problem.
    static bool isSettled(const SessionSummary& row);

    // The listings kept for `folder` by its last stamp walk; null when none.
    std::shared_ptr<const FolderListings> listings(const std::filesystem::path& folder) const;

    // Keeps the listings of a stamp walk of `folder`, replacing earlier ones.
    void storeListings(const std::filesystem::path& folder, std::shared_ptr<const FolderListings> listings);

    // The number of entries; for tests.
    std::size_t count() const;

private:
    struct Entry {
        std::int64_t stamp = 0;
        RecorderLiveness liveness = RecorderLiveness::dead;
        Date readAt{};
        SessionSummary summary;
    };

    mutable Mutex mutex_;
    std::unordered_map<std::string, Entry> entries_ AUREN_GUARDED_BY(mutex_);
    std::unordered_map<std::string, std::shared_ptr<const FolderListings>> listings_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
