/*
 * Holds paragraph marks by turn ID and reconciles them with the turns on show. Reading through
 * `active` also changes the state: it adopts the given run, moves marks to their resolved IDs and
 * forgets those no longer shown. `endCarryOver` reuses that pruning to settle the marks when a
 * change ends, while the carry-over still counts as open.
 */
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphBreaks.hpp"

#include <algorithm>

namespace auren {

std::set<std::string> ReviewParagraphBreaks::joins() const {
    std::set<std::string> ids;
    for (const auto& [turnID, held] : marks_) {
        if (held.kind == Kind::join) ids.insert(turnID);
    }
    return ids;
}

void ReviewParagraphBreaks::set(const ProjectedTurn& turn, const std::optional<std::string>& runID, Kind kind) {
    if (runID != runID_) {
        marks_.clear();
        runID_ = runID;
    }
    // A turn's newer mark replaces its older one, so a join set after a break removes the break.
    marks_.insert_or_assign(turn.id, Held{turn.track, kind});
}

void ReviewParagraphBreaks::insert(const ProjectedTurn& turn, const std::optional<std::string>& runID) {
    set(turn, runID, Kind::breakBefore);
}

void ReviewParagraphBreaks::join(const ProjectedTurn& turn, const std::optional<std::string>& runID) {
    set(turn, runID, Kind::join);
}

void ReviewParagraphBreaks::clearJoins() {
    std::erase_if(marks_, [](const auto& entry) { return entry.second.kind == Kind::join; });
}

void ReviewParagraphBreaks::endCarryOver(const std::vector<ProjectedTurn>& turns,
                                         const std::optional<std::string>& runID) {
    // Called for its effect on the marks; the returned breaks are not needed. It must run before
    // the count drops: with one carry-over open the count is still 1 here, so breaks outlive a
    // changed run, whereas at 0 they would be cleared.
    active(turns, runID, [](const std::string&) { return false; }, [](const std::string& id) { return id; });
    carryOvers_ = std::max(0, carryOvers_ - 1);
}

std::set<std::string> ReviewParagraphBreaks::active(const std::vector<ProjectedTurn>& turns,
                                                    const std::optional<std::string>& runID,
                                                    const std::function<bool(const std::string&)>& keepsTurnsOf,
                                                    const std::function<std::string(const std::string&)>& resolve) {
    if (marks_.empty()) {
        runID_ = runID;
        return {};
    }
    bool breaksOnly = false;
    if (runID != runID_) {
        // Asked before `runID_` is overwritten, since the question is about the old run.
        const bool kept = runID_ && keepsTurnsOf(*runID_);
        runID_ = runID;
        if (!kept) {
            if (carryOvers_ < 1) {
                marks_.clear();
                return {};
            }
            breaksOnly = true;
        }
    }
    // Candidates moved to their current turn IDs; where two land on one
    // turn, the first in turn-ID order stays.
    std::map<std::string, Held> moved;
    for (const auto& [turnID, held] : marks_) {
        // Joins are passed over before the insertion below, so a dropped join cannot take the
        // place of a break that resolves to the same turn.
        if (breaksOnly && held.kind != Kind::breakBefore) continue;
        moved.try_emplace(resolve(turnID), held);
    }
    std::map<std::string, Held> kept;
    std::set<std::string> breaks;
    for (auto& [turnID, held] : moved) {
        const bool shown = std::any_of(turns.begin(), turns.end(), [&](const ProjectedTurn& turn) {
            return turn.id == turnID && turn.track == held.track;
        });
        if (!shown) continue;
        if (held.kind == Kind::breakBefore) breaks.insert(turnID);
        kept.emplace(turnID, std::move(held));
    }
    marks_ = std::move(kept);
    return breaks;
}

}  // namespace auren
