/*
 * Picks the selection for a catalog read by testing cases in order: a pending meeting, a
 * remembered bulk deletion, then a plain selection. Each case returns at once, so a pending
 * meeting also carries the bulk memory on untouched. Both successor cases go through one helper,
 * which turns "no successor" into an empty selection.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingListSelection.hpp"

#include <algorithm>

#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

namespace auren::MeetingListSelection {

namespace {

bool anyCurrent(const std::set<std::string>& ids, const std::set<std::string>& current) {
    return std::any_of(ids.begin(), ids.end(), [&](const std::string& id) { return current.contains(id); });
}

std::set<std::string> successorOf(const std::set<std::string>& removed, const std::vector<std::string>& order,
                                  const std::set<std::string>& shown) {
    const auto next = MeetingSelection::successor(removed, order, shown);
    if (!next) return {};
    return {*next};
}

}  // namespace

Choice choose(const Read& read) {
    if (read.pending) return Choice{read.wanted, read.bulk};
    if (read.bulk) {
        const auto& bulk = *read.bulk;
        // The read that was the latest when the deletion ended may still list deleted meetings:
        // with endedAfterRead 5, read 5 keeps the memory and read 6 settles it.
        if (!bulk.endedAfterRead || *bulk.endedAfterRead >= read.read) {
            if (!anyCurrent(read.wanted, read.current)) return Choice{{}, read.bulk};
            return Choice{read.wanted, read.bulk};
        }
        if (anyCurrent(read.wanted, read.current)) return Choice{read.wanted, std::nullopt};
        // Targets the read still lists were not removed, so they stay out of the successor search.
        std::set<std::string> gone;
        for (const auto& id : bulk.targets) {
            if (!read.current.contains(id)) gone.insert(id);
        }
        return Choice{successorOf(gone, bulk.order, read.shown), std::nullopt};
    }
    if (!read.wanted.empty() && !anyCurrent(read.wanted, read.current)) {
        return Choice{successorOf(read.wanted, read.previousOrder, read.shown), std::nullopt};
    }
    return Choice{read.wanted, std::nullopt};
}

}  // namespace auren::MeetingListSelection
