/*
 * Decides what happens to unfinished readings on both sides of a quit. forQuit sets or clears
 * resumeOnLaunch; at the next start launchPlan splits off the pending deletions, and afterLaunch
 * uses the flag up to queue or stop each active reading that remains.
 */
#include "AurenContent/ReadingLibrary/ReadingLaunchPolicy.hpp"

#include <algorithm>
#include <utility>

namespace auren::ReadingLibrary {

namespace {

bool launchDeletePending(const ReadingEntry& entry) { return entry.deletePending.value_or(false); }

void launchResumeOldestFirst(std::vector<UUID>& resume, std::vector<const ReadingEntry*> group) {
    // Equal creation times keep their list order.
    std::stable_sort(group.begin(), group.end(),
                     [](const ReadingEntry* a, const ReadingEntry* b) { return a->created < b->created; });
    for (const ReadingEntry* entry : group) resume.push_back(entry->id);
}

}  // namespace

LaunchPlan launchPlan(const ReadingLibraryStore::Loaded& loaded) {
    // Nothing is resumed, stopped or deleted then; even entries marked deletePending stay in the
    // list.
    if (!loaded.writable) return LaunchPlan{loaded.entries, {}, {}};
    std::vector<ReadingEntry> kept;
    std::vector<ReadingEntry> deletions;
    for (const ReadingEntry& entry : loaded.entries) (launchDeletePending(entry) ? deletions : kept).push_back(entry);
    Relaunch relaunch = afterLaunch(std::move(kept));
    return LaunchPlan{std::move(relaunch.entries), std::move(relaunch.resume), std::move(deletions)};
}

Relaunch afterLaunch(std::vector<ReadingEntry> entries) {
    std::vector<std::size_t> wasRendering;
    std::vector<std::size_t> wasQueued;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        ReadingEntry& entry = entries[index];
        // launchPlan has already taken the pending deletions out; the test covers lists passed in
        // directly.
        if (!entry.isActive() || launchDeletePending(entry)) continue;
        // The group depends on the old state, so the index is filed before the state becomes
        // queued.
        if (entry.resumeOnLaunch) {
            (entry.state == ReadingEntry::State::rendering ? wasRendering : wasQueued).push_back(index);
            entry.state = ReadingEntry::State::queued;
        } else {
            entry.state = ReadingEntry::State::stopped;
            entry.message = std::string(quitWhileMaking);
        }
        // The flag serves one launch: unless forQuit sets it again, the next launch stops the
        // reading if it is still unfinished.
        entry.resumeOnLaunch = false;
    }
    // The pointers lead into entries, so both groups must be used before entries is moved into the
    // result.
    const auto group = [&](const std::vector<std::size_t>& indices) {
        std::vector<const ReadingEntry*> members;
        for (const std::size_t index : indices) members.push_back(&entries[index]);
        return members;
    };
    std::vector<UUID> resume;
    // With one rendering reading created at 5 and queued ones at 3 and 1, the order is 5, 1, 3.
    launchResumeOldestFirst(resume, group(wasRendering));
    launchResumeOldestFirst(resume, group(wasQueued));
    return Relaunch{std::move(entries), std::move(resume)};
}

std::vector<ReadingEntry> forQuit(std::vector<ReadingEntry> entries, bool keep) {
    for (ReadingEntry& entry : entries) {
        if (!entry.isActive()) continue;
        if (keep) {
            entry.resumeOnLaunch = true;
        } else {
            entry.state = ReadingEntry::State::stopped;
            entry.message = std::string(stoppedAtQuit);
            entry.resumeOnLaunch = false;
        }
    }
    return entries;
}

ReadingEntry afterFailedDelete(ReadingEntry entry, std::string problem, std::optional<std::string> aside) {
    entry.deletePending.reset();
    entry.message = std::move(problem);
    // Overwrites an earlier record even with none, so the entry names only what this Delete left
    // aside.
    entry.outputAside = std::move(aside);
    entry.resumeOnLaunch = false;
    if (entry.isActive()) entry.state = ReadingEntry::State::stopped;
    return entry;
}

}  // namespace auren::ReadingLibrary
