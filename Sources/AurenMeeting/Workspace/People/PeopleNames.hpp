#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/SerialQueue.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

// The display names of the known people, kept in memory so that any thread
// (the app's main thread above all) has them at once without touching the
// disk. The people file is read again on the cache's own serial queue, and
// only when its stamp (identity, size and times) changed since the last read.
// Nothing reports an error: a file that is missing, cannot be read or cannot
// be decoded gives no names, and a damaged file is not read again until it
// changes.
//
// Safe to call from any thread. The lock guards the cached state only: it is
// never held while the stamp is taken or the names are read.
class PeopleNames {
public:
    // A file's own metadata, a link not followed: inode, size, modification
    // time (seconds, nanoseconds), status-change time (seconds, nanoseconds).
    using Stamp = std::array<std::int64_t, 6>;
    using StampSource = std::function<std::optional<Stamp>()>;
    using NameSource = std::function<std::vector<std::string>()>;

    // The queue's label; its thread is "auren-people".
    static constexpr const char* queueLabel = "auren-people";

    // A cache of the store's profiles.json, read through the store's
    // environment (which must outlive the cache). Reads nothing yet.
    explicit PeopleNames(const SpeakerProfileStore& store);
    // A cache over any source of names; `stamp` and `read` run on the cache's
    // queue. Reads nothing yet.
    PeopleNames(StampSource stamp, NameSource read);
    // Finishes the refresh under way, then ends the queue's thread.
    ~PeopleNames() = default;

    PeopleNames(const PeopleNames&) = delete;
    PeopleNames& operator=(const PeopleNames&) = delete;

    // Starts a refresh as refresh() does and returns the cached names at once
    // (none before the first read has finished).
    std::vector<std::string> current();
    // Starts a refresh unless one is queued or running; returns at once.
    void refresh();
    // Starts a refresh as refresh() does, waits until every item queued
    // before it has run (so a refresh already running has finished), then
    // returns the cached names. Never call it from `stamp` or `read`.
    std::vector<std::string> refreshed();

    // The display names of a people file (its "profiles" array's
    // "displayName" values), sorted by plain byte order, duplicates and empty
    // names kept. None for a file that is missing, a link, not a regular
    // file, over 64 MiB, unreadable or not of that shape. Read through the
    // file steps of `env`.
    static std::vector<std::string> names(const std::filesystem::path& url, const SystemEnv& env);
    // The stamp of `url` itself (lstat), or nothing when its metadata cannot be read.
    static std::optional<Stamp> stamp(const std::filesystem::path& url);

private:
    struct NeverRead {};
    struct FileAbsent {};
    using SeenStamp = std::variant<NeverRead, FileAbsent, Stamp>;

    struct State {
        std::vector<std::string> names;
        SeenStamp stamp = NeverRead{};
        bool refreshing = false;
    };

    // What one refresh does, given the stamp it saw before and the one it took now.
    enum class Step { keep, clear, read };
    static Step step(const SeenStamp& before, const std::optional<Stamp>& now);

    void runRefresh();
    // Queues an empty item and waits until it has run.
    void settled();

    Mutex mutex_;
    State state_ AUREN_GUARDED_BY(mutex_);
    const StampSource stamp_;
    const NameSource read_;
    // Last, so that it is destroyed first: its thread finishes the queued
    // items while the state and the sources still exist.
    SerialQueue queue_;
};

}  // namespace auren
