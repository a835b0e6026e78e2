/*
 * Keeps a numbered record of durability steps and a log of folder changes, and counts file and
 * folder flushes for tests of the file layer. Paths are made canonical before the mutex is taken.
 * Each folder event is logged under the mutex and passed to the observer after it is released, so
 * an observer can call state() without blocking on its own thread.
 */
#include "AurenStorage/Files/FaultPlan.hpp"

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenStorage/Files/FolderChain.hpp"

namespace auren {

namespace {

std::string lastComponent(const std::filesystem::path& path) {
    const auto components = AtomicFile::canonicalComponents(path);
    return components.empty() ? std::string() : components.back();
}

}  // namespace

FaultPlan::FaultPlan(std::set<int> failAt) { state_.failAt = std::move(failAt); }

FaultPlan::FaultPlan(std::optional<int> failAt) {
    if (failAt) state_.failAt.insert(*failAt);
}

FaultPlan::State FaultPlan::state() const {
    MutexLock lock(mutex_);
    return state_;
}

bool FaultPlan::reach(const std::string& step) {
    MutexLock lock(mutex_);
    // The number of a step is the count of steps recorded before it, so this test must come before
    // the push_back. With failAt {1}, the first call sees size 0 and passes; the second sees size
    // 1 and fails.
    const bool fail = state_.failAt.contains(static_cast<int>(state_.steps.size()));
    state_.steps.push_back(step);
    return fail;
}

void FaultPlan::changed(const std::filesystem::path& folder, const std::string& name) {
    const std::string key = AtomicFile::canonicalPath(folder);
    {
        MutexLock lock(mutex_);
        state_.log.push_back({key, name});
    }
    tell({Event::Kind::folderChanged, key, name, std::nullopt});
}

void FaultPlan::synced(const std::filesystem::path& folder) {
    const std::string key = AtomicFile::canonicalPath(folder);
    {
        MutexLock lock(mutex_);
        state_.log.push_back({key, std::nullopt});
    }
    tell({Event::Kind::folderFlushed, key, {}, std::nullopt});
}

void FaultPlan::fileSynced(const FileIdentity& file, const std::string& name) {
    tell({Event::Kind::fileFlushed, {}, name, file});
}

void FaultPlan::observe(std::function<void(const Event&)> observer) { observer_ = std::move(observer); }

void FaultPlan::tell(const Event& event) const {
    // observer_ is read without the mutex, so it must not be replaced while another thread may
    // report an event.
    if (observer_) observer_(event);
}

void FileSyncCounter::record(const std::filesystem::path& file) {
    const std::string key = lastComponent(file);
    MutexLock lock(mutex_);
    ++counts_[key];
}

void FileSyncCounter::recordFolder(const std::filesystem::path& folder) {
    // The slash keeps a folder and a file of the same name apart: "/x/a" counts as "a/" here and
    // as "a" in record.
    const std::string key = lastComponent(folder) + "/";
    MutexLock lock(mutex_);
    ++counts_[key];
}

int FileSyncCounter::count(const std::string& key) const {
    MutexLock lock(mutex_);
    const auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
}

std::map<std::string, int> FileSyncCounter::counts() const {
    MutexLock lock(mutex_);
    return counts_;
}

}  // namespace auren
