/*
 * Decides how a saved change is taken back while keeping no state of its own. The plan reads the
 * journal against the shown projection, and its list of live lines is the form in which the revert
 * check expects its allowed edits. The other functions work on arguments taken by value or const
 * reference, so a caller's maps and stack change only when it stores a result.
 */
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoRules.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitRules.hpp"

namespace auren {

ReviewUndoRules::BatchUndo ReviewUndoRules::plan(const std::string& batchID, const SpeakerProjection& view,
                                                  const std::vector<SpeakerEdit>& journal) {
    const std::set<std::string> applied(view.appliedEditIDs.begin(), view.appliedEditIDs.end());
    BatchUndo undo;
    for (const SpeakerEdit& line : journal) {
        // A line without a batch id is a batch of its own: line "e7" with no batch matches the
        // batch key "e7".
        if (line.baseRunID != view.runID || line.batchID.value_or(line.id) != batchID) continue;
        if (!applied.contains(line.id)) continue;
        undo.live.push_back(line.id);
        // Two live lines linking the same profile list it twice; withdrawn copes, since its second
        // pass finds nothing more to erase.
        if (const auto* link = std::get_if<SpeakerEditAction::LinkProfile>(&line.action.value)) {
            undo.linkedPeople.push_back(link->profileID);
        }
    }
    undo.newest = view.lastUndoableBatchID == batchID;
    return undo;
}

bool ReviewUndoRules::isRevertOf(const std::vector<SpeakerEdit>& lines, const std::vector<std::string>& live) {
    const std::set<std::string> allowed(live.begin(), live.end());
    std::set<std::string> reverted;
    for (const SpeakerEdit& line : lines) {
        const auto* revert = std::get_if<SpeakerEditAction::Revert>(&line.action.value);
        // The failed insert catches a repeat: with live {a, b}, reverts of a and a are refused,
        // while a revert of a alone passes, as covering all of live is not required.
        if (!revert || !allowed.contains(revert->editID) || !reverted.insert(revert->editID).second) return false;
    }
    return true;
}

std::map<std::string, ReviewEnrollRequest> ReviewUndoRules::withdrawn(
    std::map<std::string, ReviewEnrollRequest> requests, const std::string& batchID,
    const std::vector<std::string>& people) {
    for (const std::string& person : people) {
        const auto request = requests.find(person);
        if (request == requests.end()) continue;
        request->second.batches.erase(batchID);
        if (request->second.batches.empty()) requests.erase(request);
    }
    return requests;
}

bool ReviewUndoRules::sameRun(const std::map<std::string, std::string>& turnKeepingRuns,
                              const std::optional<std::string>& snapshotRun,
                              const std::optional<std::string>& operationRun) {
    if (!snapshotRun && !operationRun) return true;
    if (!snapshotRun || !operationRun) return false;
    return *snapshotRun == *operationRun || ReviewSplitRules::keepsTurns(turnKeepingRuns, *operationRun, *snapshotRun);
}

std::size_t ReviewUndoRules::restorePlace(const std::vector<ReviewUndoEntry>& stack, std::int64_t order) {
    // Needs the orders to grow along the stack: order 4 into orders {1, 3, 5} gives place 2, and
    // an equal order is passed over.
    const auto greater = std::find_if(stack.begin(), stack.end(),
                                      [&](const ReviewUndoEntry& entry) { return entry.order > order; });
    return static_cast<std::size_t>(greater - stack.begin());
}

std::string ReviewUndoRules::standIn(const std::map<std::string, std::string>& restoredCopies, const std::string& id) {
    std::set<std::string> visited{id};
    std::string current = id;
    for (auto copy = restoredCopies.find(current); copy != restoredCopies.end(); copy = restoredCopies.find(current)) {
        // Stops a loop among the copies: with a -> b and b -> a, starting from a ends at b.
        if (!visited.insert(copy->second).second) break;
        current = copy->second;
    }
    return current;
}

}  // namespace auren
