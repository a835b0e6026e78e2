#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenStorage/Files/FileIdentity.hpp"

namespace auren {

// A harness's view of the file layer's durability steps. Every injectable step
// (a file or folder flush, a rename, an unlink, the open of a just-made
// folder) is recorded in `steps` in the order reached, numbered from 0; the
// steps whose numbers are in `failAt` fail as with EIO. Every change of a
// folder's entries and every folder flush is recorded in `log`. An observer
// (observe) is also told of every file flush, with the file flushed.
class FaultPlan {
public:
    struct LogEntry {
        std::string folder;                 // canonical path of the folder
        std::optional<std::string> entry;   // name created, moved or removed; absent for a flush

        bool operator==(const LogEntry&) const = default;
    };

    struct State {
        std::set<int> failAt;
        std::vector<std::string> steps;
        std::vector<LogEntry> log;
    };

    // A change of a folder, a folder flush or a file flush, as it happened.
    struct Event {
        enum class Kind { folderChanged, folderFlushed, fileFlushed };
        Kind kind = Kind::folderChanged;
        std::string folder;                // canonical path of the folder (not for a file flush)
        std::string name;                  // the entry changed, or the name of the file flushed
        std::optional<FileIdentity> file;  // the file flushed
    };

    explicit FaultPlan(std::set<int> failAt = {});
    explicit FaultPlan(std::optional<int> failAt);

    // A copy of the state, taken under the lock.
    State state() const AUREN_EXCLUDES(mutex_);
    std::vector<std::string> steps() const { return state().steps; }
    std::vector<LogEntry> log() const { return state().log; }

    // Records the step and tells whether it must fail.
    bool reach(const std::string& step) AUREN_EXCLUDES(mutex_);

    void changed(const std::filesystem::path& folder, const std::string& name) AUREN_EXCLUDES(mutex_);
    void synced(const std::filesystem::path& folder) AUREN_EXCLUDES(mutex_);
    void fileSynced(const FileIdentity& file, const std::string& name);

    // Calls `observer` with each event once it is recorded, on the thread of
    // the storage call, outside the plan's lock. Set it before the plan is bound.
    void observe(std::function<void(const Event&)> observer);

private:
    void tell(const Event& event) const;

    mutable Mutex mutex_;
    State state_ AUREN_GUARDED_BY(mutex_);
    std::function<void(const Event&)> observer_;
};

// Counts successful flushes: a file under its last path component, a folder
// under its last component followed by "/".
class FileSyncCounter {
public:
    void record(const std::filesystem::path& file) AUREN_EXCLUDES(mutex_);
    void recordFolder(const std::filesystem::path& folder) AUREN_EXCLUDES(mutex_);

    int count(const std::string& key) const AUREN_EXCLUDES(mutex_);
    std::map<std::string, int> counts() const AUREN_EXCLUDES(mutex_);

private:
    mutable Mutex mutex_;
    std::map<std::string, int> counts_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
