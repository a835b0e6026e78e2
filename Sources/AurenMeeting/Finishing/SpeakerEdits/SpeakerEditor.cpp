/*
 * Judges speaker edits against a projection, opening no file and taking no lock itself. Whether a
 * batch matters is found by replaying its cleaned, fanned-out actions on a copy of the projection
 * and comparing the labels before and after. A refused action is turned into a message by listing
 * the ids it names and keeping those the projection lacks. The undo checks compare lists of edit
 * ids instead of labels. No state is kept between calls, so each answer holds only for the
 * projection passed in.
 */
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

#include <algorithm>
#include <variant>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenSpeakers/Edits/StaleReason.hpp"
#include "AurenSpeakers/ProjectionBuild/ProjectionBuilder.hpp"

namespace auren {

namespace {

// Merges the call operators of several lambdas into one visitor. A lambda for an exact action type
// wins over the generic `const auto&` one, which takes the remaining kinds. A new action kind
// therefore compiles without a handler and counts as naming nothing.
template <class... Ts>
struct SpeakerEditorOverload : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
SpeakerEditorOverload(Ts...) -> SpeakerEditorOverload<Ts...>;

// The linear search keeps ids in order of first mention, the order in which a refusal lists them.
void editorAppendOnce(std::vector<std::string>& ids, const std::string& id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// A merge of a speaker into itself yields one id, and a reassignment without a target yields none.
std::vector<std::string> editorNamedSpeakers(const SpeakerEditAction& action) {
    using A = SpeakerEditAction;
    std::vector<std::string> ids;
    std::visit(SpeakerEditorOverload{
                   [&](const A::Rename& a) { ids.push_back(a.speakerID); },
                   [&](const A::LinkProfile& a) { ids.push_back(a.speakerID); },
                   [&](const A::RejectProfile& a) { ids.push_back(a.speakerID); },
                   [&](const A::Merge& a) {
                       ids.push_back(a.from);
                       editorAppendOnce(ids, a.into);
                   },
                   [&](const A::ReassignTurns& a) {
                       if (a.to) ids.push_back(*a.to);
                   },
                   [](const auto&) {},
               },
               action.value);
    return ids;
}

// Repeated turns are named once: t1, t2, t1 gives t1, t2.
std::vector<std::string> editorNamedTurns(const SpeakerEditAction& action) {
    using A = SpeakerEditAction;
    std::vector<std::string> ids;
    const auto addAll = [&](const std::vector<std::string>& turnIDs) {
        for (const auto& id : turnIDs) editorAppendOnce(ids, id);
    };
    std::visit(SpeakerEditorOverload{
                   [&](const A::ReassignTurns& a) { addAll(a.turnIDs); },
                   [&](const A::SplitTurn& a) { ids.push_back(a.turnID); },
                   [&](const A::NewSpeaker& a) { addAll(a.turnIDs); },
                   [&](const A::ExcludeFromEnrollment& a) { addAll(a.turnIDs); },
                   [](const auto&) {},
               },
               action.value);
    return ids;
}

// Sorted and without repeats, so that two projections compare equal whatever the order of their
// stale edits. With stale edits e3, e1, e3 and `leaving` e1, the result is just e3.
std::vector<std::string> editorStaleIDs(const SpeakerProjection& projection, const std::string& leaving) {
    std::vector<std::string> ids;
    for (const auto& stale : projection.staleEdits) {
        if (stale.editID != leaving) ids.push_back(stale.editID);
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

}  // namespace

bool SpeakerEditor::isFannedOut(const SpeakerEditAction& action) {
    using A = SpeakerEditAction;
    return std::holds_alternative<A::Rename>(action.value) || std::holds_alternative<A::LinkProfile>(action.value) ||
           std::holds_alternative<A::RejectProfile>(action.value) || std::holds_alternative<A::Merge>(action.value);
}

// The batch asked for must be an exact prefix. Asked [rename A], a saved [rename A, rename B]
// passes, while [rename A, split turn] fails.
bool SpeakerEditor::saved(const std::vector<SpeakerEditAction>& saved, const std::vector<SpeakerEditAction>& asked) {
    if (saved.size() < asked.size()) return false;
    // This form of std::equal takes its length from `asked` alone, so without the size check above
    // it could read past the end of `saved`.
    if (!std::equal(asked.begin(), asked.end(), saved.begin())) return false;
    return std::all_of(saved.begin() + static_cast<std::ptrdiff_t>(asked.size()), saved.end(),
                       [](const SpeakerEditAction& action) { return isFannedOut(action); });
}

AurenError SpeakerEditor::refusal(const SpeakerEditAction& action, const std::string& reason,
                                  const SpeakerProjection& projection) {
    static const std::string ending = " in this meeting's speaker labels; name one that is listed.";
    if (reason == StaleReason::speakerNotFound) {
        // Same-name joining is undone first, so that a speaker folded into a joined one is still
        // found under its own id and not reported as missing.
        const SpeakerProjection unjoined = ProjectionBuilder::unjoined(projection);
        std::vector<std::string> missing;
        for (const auto& id : editorNamedSpeakers(action)) {
            const bool known = std::any_of(unjoined.speakers.begin(), unjoined.speakers.end(),
                                           [&](const ProjectedSpeaker& speaker) { return speaker.id == id; });
            if (!known) missing.push_back(id);
        }
        if (!missing.empty()) return AurenError::invalidInput("There is no speaker " + joined(missing, ", ") + ending);
    } else if (reason == StaleReason::turnNotFound) {
        std::vector<std::string> missing;
        for (const auto& id : editorNamedTurns(action)) {
            const bool known = std::any_of(projection.turns.begin(), projection.turns.end(),
                                           [&](const ProjectedTurn& turn) { return turn.id == id; });
            if (!known) missing.push_back(id);
        }
        if (!missing.empty()) return AurenError::invalidInput("There is no turn " + joined(missing, ", ") + ending);
    }
    // Also reached when the reason is a missing speaker or turn but every id the action names is
    // present, or it names none. The raw reason is then shown.
    if (const auto* revert = std::get_if<SpeakerEditAction::Revert>(&action.value)) {
        return AurenError::invalidInput("Cannot undo edit " + revert->editID + ": " + reason + ".");
    }
    return AurenError::invalidInput("This speaker change cannot be made: " + reason + ".");
}

// With e1, e2, e3 applied before and e2 reverted, exactly e1, e3 must remain, in that order. If
// taking out e2 lets a stale e4 apply, or makes e3 stale, the lists differ and the answer is
// false.
bool SpeakerEditor::revertTakesOutOnly(const std::string& editID, const SpeakerProjection& before,
                                       const SpeakerProjection& after) {
    std::vector<std::string> expected = before.appliedEditIDs;
    std::erase(expected, editID);
    return after.appliedEditIDs == expected && editorStaleIDs(before, editID) == editorStaleIDs(after, editID);
}

// An id found in more than one list gets the first match, so the order of these tests is part of
// the result.
SpeakerEditor::EditStatus SpeakerEditor::status(const std::string& editID, const SpeakerProjection& projection) {
    const auto contains = [&](const std::vector<std::string>& ids) {
        return std::find(ids.begin(), ids.end(), editID) != ids.end();
    };
    if (contains(projection.appliedEditIDs)) return EditStatus::applied;
    if (contains(projection.revertedEditIDs)) return EditStatus::reverted;
    const bool stale = std::any_of(projection.staleEdits.begin(), projection.staleEdits.end(),
                                   [&](const StaleEdit& edit) { return edit.editID == editID; });
    return stale ? EditStatus::stale : EditStatus::absent;
}

bool SpeakerEditor::sameLabels(const SpeakerProjection& a, const SpeakerProjection& b) {
    // Compared as given, before any joining is undone: a change in how same-name speakers are
    // joined can alter the shown turns while the unjoined parts stay equal.
    if (a.shownTurns != b.shownTurns) return false;
    const SpeakerProjection left = ProjectionBuilder::unjoined(a);
    const SpeakerProjection right = ProjectionBuilder::unjoined(b);
    return left.speakers == right.speakers && left.turns == right.turns && left.shownTurns == right.shownTurns;
}

// Works on a copy and keeps the number and order of actions, changing only the two kinds that
// carry a name to clean.
std::vector<SpeakerEditAction> SpeakerEditor::cleaned(const std::vector<SpeakerEditAction>& actions) {
    std::vector<SpeakerEditAction> result = actions;
    for (auto& action : result) {
        if (auto* rename = std::get_if<SpeakerEditAction::Rename>(&action.value)) {
            rename->name = cleanName(rename->name);
        } else if (auto* created = std::get_if<SpeakerEditAction::NewSpeaker>(&action.value)) {
            created->name = cleanName(created->name);
        }
    }
    return result;
}

bool SpeakerEditor::changesNothing(const std::vector<SpeakerEditAction>& actions,
                                   const SpeakerProjection& projection) {
    const auto isRevert = [](const SpeakerEditAction& action) {
        return std::holds_alternative<SpeakerEditAction::Revert>(action.value);
    };
    // A revert is never replayed here; one anywhere in the batch makes it count as a change.
    if (std::any_of(actions.begin(), actions.end(), isRevert)) return false;
    SpeakerProjection result = projection;
    // Names are cleaned before the comparison, so a rename differing only in what cleanName
    // removes is tried in its cleaned form. The fan-out is worked out once, on the starting
    // projection, while each action applies to the result of those before it. Only the end state
    // counts, so steps that cancel out amount to no change.
    for (const auto& action : projection.fanningOut(cleaned(actions))) {
        // A fresh id lets the stale check below find this very action and ignore edits that were
        // stale already.
        const std::string id = newUUIDString();
        result = result.applying(action, id);
        const bool stale = std::any_of(result.staleEdits.begin(), result.staleEdits.end(),
                                       [&](const StaleEdit& edit) { return edit.editID == id; });
        // A refused action could leave the labels equal, so without this exit it would pass for a
        // batch that changes nothing.
        if (stale) return false;
    }
    return sameLabels(result, projection);
}

}  // namespace auren
