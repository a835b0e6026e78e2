/*
 * Keeps two sets under one lock, helpers and their scratch folders, with a stopped flag that is
 * never cleared. makeFolder and add fill the sets, forgetFolder and remove take single items out,
 * and stopAll takes everything at once and works on it after the lock is released.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelpers.hpp"

#include <signal.h>

#include <algorithm>
#include <exception>
#include <optional>

#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperChild.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenStorage/Files/TreeRemoval.hpp"

namespace auren {

NaturalVoiceHelpers& NaturalVoiceHelpers::shared() {
    // Never destroyed: a render's folder removal may still run on a worker
    // while the process ends.
    static NaturalVoiceHelpers* const registry = new NaturalVoiceHelpers(SystemEnv::system());
    return *registry;
}

void NaturalVoiceHelpers::removeFolder(const std::filesystem::path& folder, const SystemEnv& env) {
    // The path must not end in a slash: filename() would then be empty.
    AtomicFile::removeTree({folder.filename().string()}, folder.parent_path(), env);
}

std::filesystem::path NaturalVoiceHelpers::makeFolder(const std::function<std::filesystem::path()>& make) {
    {
        MutexLock lock(mutex_);
        if (stopped_) throw CancellationError();
    }
    std::filesystem::path folder = make();
    {
        // Checked again because stopAll(true) may have run while `make` worked. Check and insert
        // share one lock, so either stopAll finds the folder in the set or this call finds the
        // stop.
        MutexLock lock(mutex_);
        if (!stopped_) {
            folders_.insert(folder);
            return folder;
        }
    }
    try {
        // A failed removal is only logged, so the caller still gets CancellationError.
        removeFolder(folder, env_);
    } catch (const std::exception& error) {
        Log("reading").error("Could not remove a natural voice folder: %{public}s", {error.what()});
    }
    throw CancellationError();
}

void NaturalVoiceHelpers::forgetFolder(const std::filesystem::path& folder) {
    MutexLock lock(mutex_);
    folders_.erase(folder);
}

void NaturalVoiceHelpers::add(const std::shared_ptr<NaturalVoiceHelperChild>& child) {
    MutexLock lock(mutex_);
    children_.insert(child);
}

void NaturalVoiceHelpers::remove(const std::shared_ptr<NaturalVoiceHelperChild>& child) {
    MutexLock lock(mutex_);
    children_.erase(child);
}

std::vector<std::int32_t> NaturalVoiceHelpers::stopAll(bool ending) {
    std::set<std::shared_ptr<NaturalVoiceHelperChild>> children;
    std::set<std::filesystem::path> folders;
    {
        MutexLock lock(mutex_);
        // The swap gives each registered item to one caller: a second stopAll finds the sets empty
        // and returns none of these pids.
        children.swap(children_);
        folders.swap(folders_);
        // Once stopped for good, a later call does not start it again.
        stopped_ = stopped_ || ending;
    }
    std::vector<std::int32_t> pids;
    for (const auto& child : children) {
        // A child that has ended or was never attached has no pid and is skipped. A pid is listed
        // even when the signal then fails because the child ended in between.
        const std::optional<std::int32_t> pid = child->pid();
        if (!pid || *pid <= 0) continue;
        pids.push_back(*pid);
        child->signal(SIGTERM);
    }
    for (const auto& folder : folders) {
        try {
            removeFolder(folder, env_);
        } catch (...) {
            // The render's own removal, or the next launch's sweep, retries.
        }
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool NaturalVoiceHelpers::isStopped() const {
    MutexLock lock(mutex_);
    return stopped_;
}

std::set<std::filesystem::path> NaturalVoiceHelpers::folders() const {
    MutexLock lock(mutex_);
    return folders_;
}

std::size_t NaturalVoiceHelpers::helperCount() const {
    MutexLock lock(mutex_);
    return children_.size();
}

}  // namespace auren
