// The fan-out of an edit batch over same-name groups
// (SpeakerProjection::fanningOutMarked).
#include <algorithm>

#include "AurenSpeakers/Projection/SameNameSpeakers.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

namespace {

// The speaker a rename, person link or rejection names; nothing for others.
std::string* fanOutSpeakerOf(SpeakerEditAction& action) {
    // The returned pointer leads into `action` and is valid only while that action lives and keeps
    // its alternative. The fan-out also writes through it to aim a copy at another speaker.
    if (auto* rename = std::get_if<SpeakerEditAction::Rename>(&action.value)) return &rename->speakerID;
    if (auto* link = std::get_if<SpeakerEditAction::LinkProfile>(&action.value)) return &link->speakerID;
    if (auto* reject = std::get_if<SpeakerEditAction::RejectProfile>(&action.value)) return &reject->speakerID;
    return nullptr;
}

}  // namespace

std::vector<SpeakerProjection::MarkedAction> SpeakerProjection::fanningOutMarked(
    const std::vector<SpeakerEditAction>& actions) const {
    std::vector<MarkedAction> marked;
    // The batch's own actions lead the result in their given order and are marked as not added;
    // copies are only appended after them.
    for (const SpeakerEditAction& action : actions) marked.push_back({action, false});
    const bool undoes = std::any_of(actions.begin(), actions.end(), [](const SpeakerEditAction& action) {
        return std::holds_alternative<SpeakerEditAction::Revert>(action.value);
    });
    if (undoes) return marked;
    const SameNameSpeakers::Joins plan = SameNameSpeakers::joins(state.speakers, state.turns);
    // Maps each member to its whole group. The pointers lead into `plan`, so `plan` must stay
    // alive and unchanged while they are used.
    std::map<std::string, const std::vector<std::string>*> groupOf;
    for (const auto& [representative, members] : plan.memberIDs)
        for (const std::string& member : members) groupOf[member] = &members;
    if (groupOf.empty()) return marked;
    std::map<std::string, std::vector<SpeakerEditAction>> remembered;
    // Keeps the order in which speakers first appear in the batch, which the map of remembered
    // actions would lose by sorting on the id.
    std::vector<std::string> fanned;
    std::vector<MarkedAction> mergeCopies;
    for (SpeakerEditAction action : actions) {
        if (const std::string* speakerID = fanOutSpeakerOf(action)) {
            if (!groupOf.contains(*speakerID)) continue;
            if (!remembered.contains(*speakerID)) fanned.push_back(*speakerID);
            remembered[*speakerID].push_back(action);
        } else if (const auto* merge = std::get_if<SpeakerEditAction::Merge>(&action.value)) {
            const auto group = groupOf.find(merge->from);
            if (group == groupOf.end()) continue;
            // A target that has a representative is replaced by it in the copies, while the
            // batch's own merge keeps its target. With A and B in one group and X represented by
            // W, a merge of B into X adds a merge of A into W.
            const auto absorbed = plan.representativeOf.find(merge->into);
            const std::string target = absorbed != plan.representativeOf.end() ? absorbed->second : merge->into;
            for (const std::string& member : *group->second)
                if (member != merge->from && member != target)
                    mergeCopies.push_back({SpeakerEditAction{SpeakerEditAction::Merge{member, target}}, true});
        }
    }
    for (const std::string& speakerID : fanned)
        for (const std::string& member : *groupOf[speakerID]) {
            if (member == speakerID) continue;
            // Copied by value, so aiming it at one member leaves the remembered action intact for
            // the next. A rename and a link of A in a group of A, B and C add the rename and link
            // of B, then those of C.
            for (SpeakerEditAction copy : remembered[speakerID]) {
                *fanOutSpeakerOf(copy) = member;
                marked.push_back({std::move(copy), true});
            }
        }
    marked.insert(marked.end(), mergeCopies.begin(), mergeCopies.end());
    return marked;
}

std::vector<SpeakerEditAction> SpeakerProjection::fanningOut(const std::vector<SpeakerEditAction>& actions) const {
    std::vector<SpeakerEditAction> result;
    // The returned vector lives until the loop ends, so its actions can be moved out instead of
    // copied.
    for (MarkedAction& marked : fanningOutMarked(actions)) result.push_back(std::move(marked.action));
    return result;
}

}  // namespace auren
