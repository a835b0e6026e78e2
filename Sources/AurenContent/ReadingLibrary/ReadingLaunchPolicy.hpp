#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AurenContent/ReadingLibrary/ReadingEntry.hpp"
#include "AurenContent/ReadingLibrary/ReadingLibraryStore.hpp"
#include "AurenCore/Base/UUID.hpp"

namespace auren {

// What becomes of unfinished readings when the app quits and starts again:
// which are made again and in what order, which are marked stopped, which
// are handed back for deletion. Pure: entries in, changed copies out; the
// caller saves the list and drives the work queue.
namespace ReadingLibrary {

// The note of an unfinished reading the app did not keep at quit.
inline constexpr std::string_view quitWhileMaking = "Murmel quit while this reading was being made.";
// The note of an unfinished reading stopped by the quit.
inline constexpr std::string_view stoppedAtQuit = "Stopped when Murmel quit.";

struct Relaunch {
    // The list to show and save.
    std::vector<ReadingEntry> entries;
    // The readings to queue again, in order.
    std::vector<UUID> resume;

    bool operator==(const Relaunch&) const = default;
};

struct LaunchPlan {
    std::vector<ReadingEntry> entries;
    std::vector<UUID> resume;
    // The readings whose files are still to be deleted, out of the list.
    std::vector<ReadingEntry> deletions;

    bool operator==(const LaunchPlan&) const = default;
};

// A list that cannot be saved is shown as it is. Otherwise the readings
// pending deletion are taken out, and the rest goes through `afterLaunch`.
LaunchPlan launchPlan(const ReadingLibraryStore::Loaded& loaded);

// Each unfinished reading that was kept at quit is queued again (those that
// were being made first, then those that waited, each group oldest first);
// one that was not kept is stopped with `quitWhileMaking`. A reading pending
// deletion and a finished one stay as they are.
Relaunch afterLaunch(std::vector<ReadingEntry> entries);

// The unfinished readings kept for the next launch (`keep`), or stopped
// with `stoppedAtQuit`; the others unchanged, order and count kept.
std::vector<ReadingEntry> forQuit(std::vector<ReadingEntry> entries, bool keep);

// A deletion that did not finish: the mark removed, the problem shown, the
// output moved aside recorded, an unfinished reading stopped.
ReadingEntry afterFailedDelete(ReadingEntry entry, std::string problem, std::optional<std::string> aside);

}  // namespace ReadingLibrary

}  // namespace auren
