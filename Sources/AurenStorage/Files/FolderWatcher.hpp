#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenStorage/Files/UniqueFD.hpp"

namespace auren {

// Tells about changes in one folder: an entry created, removed or moved in or
// out, a file written and closed, attributes changed, the folder itself
// moved or removed, and a lost-events overflow. `onChange` is posted to the
// given executor once per batch of events read together. The watch follows
// the folder it opened: after that folder is moved or removed, a new folder
// at the same path is not watched.
//
// Releasing the watcher stops the watching: once the destructor returns,
// nothing more is posted and jobs still queued do nothing (a call already
// running finishes). The executor must outlive the watcher.
class FolderWatcher final {
public:
    // Creates the folder when missing (a failure there is ignored), through
    // the file steps of `env`, and starts watching on a thread `env` starts;
    // nothing when the folder cannot be watched.
    static std::unique_ptr<FolderWatcher> make(const std::filesystem::path& folder, Executor& queue,
                                               std::function<void()> onChange, const SystemEnv& env);

    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

private:
    FolderWatcher(UniqueFD notifications, UniqueFD stop, Executor& queue, std::function<void()> onChange);
    void run();

    UniqueFD notifications_;
    UniqueFD stop_;
    Executor& queue_;
    std::shared_ptr<const std::function<void()>> onChange_;
    std::shared_ptr<std::atomic<bool>> active_;
    std::thread reader_;
};

}  // namespace auren
