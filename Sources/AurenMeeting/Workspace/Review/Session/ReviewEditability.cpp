// A review's read-only questions of the window: whether it may be edited
// now and why not, what its banner and footer show, and the guard of every
// edit command.

#include "AurenMeeting/Workspace/Review/Session/ReviewEditability.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <variant>

namespace auren {

const AurenError ReviewEditability::labelAgainFirst = AurenError::invalidInput(
    "The transcript changed after speakers were labelled, so words cannot be edited here yet. "
    "Use Label Again first, then edit words.");
const AurenError ReviewEditability::speakerChangesUnreadable = AurenError::invalidInput(
    "Some of this meeting's speaker changes cannot be read (damaged, or saved by a newer Murmel), so words "
    "cannot be edited here: the speaker labels could not be kept on the edited words.");
const AurenError ReviewEditability::baseUnreadable = AurenError::invalidInput(
    "The transcript revision this one was fixed from cannot be read (missing or damaged), so words cannot be "
    "edited or fixes reverted here: what the recognizer wrote under each fix is kept there.");

std::string ReviewEditability::sessionName() const {
    return reads_.snapshot.sessionName();
}

// Turns count as well as chunks because a turn may end later: chunks ending at 60 and 118.5 with a
// turn ending at 120 give 120.
double ReviewEditability::durationSeconds() const {
    double longest = 0;
    for (const auto& chunk : reads_.snapshot.manifest.chunks) longest = std::max(longest, chunk.end);
    if (reads_.projection) {
        for (const auto& turn : reads_.projection->turns) longest = std::max(longest, turn.end);
    }
    return longest;
}

// Tests the adopted snapshot's projection, not the shown one. requireEditable checks these same
// conditions one by one to name the reason, so a condition added here belongs there too.
bool ReviewEditability::isEditable() const {
    return !reads_.closed && reads_.snapshot.projection && !reads_.reloadProblem && !isRelabelling() &&
           reads_.pauses.empty();
}

// Looks at the whole queue, so a relabel still waiting behind other operations already makes the
// review read-only.
bool ReviewEditability::isRelabelling() const {
    return std::any_of(reads_.queue.begin(), reads_.queue.end(), [](const auto& operation) {
        return std::holds_alternative<ReviewOperation::Relabel>(operation->kind);
    });
}

std::optional<std::string> ReviewEditability::pauseReason() const {
    if (reads_.pauses.empty()) return std::nullopt;
    return reads_.pauses.back().reason;
}

bool ReviewEditability::canEditWords() const { return isEditable() && !wordEditingBlocked(); }

// None also comes back while the review is not editable at all, which is why canEditWords tests
// isEditable itself. The order of the checks decides which message shows when several apply: a
// changed transcript is named before an incomplete journal, and that before an unreadable base.
std::optional<std::string> ReviewEditability::wordEditingBlocked() const {
    if (!isEditable()) return std::nullopt;
    if (reads_.snapshot.transcriptChanged) return labelAgainFirst.message();
    if (!reads_.snapshot.journal.isComplete()) return speakerChangesUnreadable.message();
    if (!baseReadable()) return baseUnreadable.message();
    const ReviewWordChecks* const ready = reads_.wordChecks.ready(reads_.snapshot);
    // ready is null until there are checks for this snapshot, and an unknown result does not block
    // editing.
    if (ready && ready->repeatedIDs) return "That segment's word positions cannot be edited safely.";
    return std::nullopt;
}

bool ReviewEditability::baseReadable() const {
    // A transcript that was not fixed from another has no base to read, so the word checks are not
    // consulted.
    if (!reads_.snapshot.transcript.fixedFrom) return true;
    const ReviewWordChecks* const ready = reads_.wordChecks.ready(reads_.snapshot);
    return !ready || !ready->baseUnreadable;
}

bool ReviewEditability::isWorking() const {
    return !reads_.queue.empty();
}

// An operation still in the queue can be undone before it has reached the undo stack, unless it is
// already marked undone.
bool ReviewEditability::canUndo() const {
    if (!reads_.undoStack.empty()) return true;
    return std::any_of(reads_.queue.begin(), reads_.queue.end(), [](const auto& operation) {
        return !operation->undone && ReviewOperation::isUndoable(operation->kind);
    });
}

// Walks the edits the shown projection applies and counts the distinct groups they fall in. For
// example, saved edits e1 and e2 of one batch, optimistic edits o1 and o2 of one queued operation
// and a lone e9 make five applied edits but a count of 3.
std::int64_t ReviewEditability::changeCount() const {
    if (!reads_.projection) return 0;
    std::map<std::string, std::string> savedGroup;  // edit id -> its batch, or itself
    if (reads_.savedProjection) {
        for (const auto& edit : reads_.snapshot.journal.edits) {
            // Edits of other runs stay out of the map; should the projection apply one, it would
            // be counted under its own id further down.
            if (edit.baseRunID != reads_.savedProjection->runID) continue;
            savedGroup.emplace(edit.id, edit.batchID.value_or(edit.id));
        }
    }
    // A saved batch, a queued operation and a lone edit are groups of their
    // own kinds, never one another even when their names agree.
    enum class Group { saved, queued, single };
    // The operation pointer tells queued groups apart, as their string is left empty; for the
    // other kinds the string is the key and the pointer is null.
    std::set<std::tuple<Group, std::string, const ReviewOperation*>> groups;
    for (const auto& id : reads_.projection->appliedEditIDs) {
        // The saved batch is looked up before the optimistic owner, so an edit found in both is
        // counted once, with its batch.
        if (const auto saved = savedGroup.find(id); saved != savedGroup.end()) {
            groups.emplace(Group::saved, saved->second, nullptr);
            continue;
        }
        if (const auto owner = reads_.optimisticOwner.find(id); owner != reads_.optimisticOwner.end()) {
            // The owner is held weakly; when the operation is gone, the edit falls through and
            // counts as a single one.
            if (const auto operation = owner->second.lock()) {
                groups.emplace(Group::queued, std::string(), operation.get());
                continue;
            }
        }
        groups.emplace(Group::single, id, nullptr);
    }
    return static_cast<std::int64_t>(groups.size());
}

std::int64_t ReviewEditability::staleEditCount() const {
    if (!reads_.projection) return 0;
    return static_cast<std::int64_t>(reads_.projection->staleEdits.size());
}

const std::vector<SpeakerProfile>& ReviewEditability::knownPeople() const {
    return reads_.people;
}

// The order of the checks is the order of the reasons given: a closed window hides all others.
// whileUnread skips the reload problem alone, so a relabel or a maintenance hold still refuses a
// word edit.
void ReviewEditability::requireEditable(bool whileUnread) const {
    if (reads_.closed) throw AurenError::unavailable("The review window is closed.");
    if (!reads_.snapshot.projection) {
        throw AurenError::unavailable(
            reads_.snapshot.runProblem.value_or("This meeting's speaker labels cannot be used."));
    }
    if (reads_.reloadProblem && !whileUnread) throw AurenError::unavailable(*reads_.reloadProblem);
    if (isRelabelling()) {
        throw AurenError::unavailable("Murmel is labelling this meeting's speakers again; wait until it finishes.");
    }
    if (!reads_.pauses.empty()) {
        // The back of the list is the newest hold, the same one pauseReason reports.
        throw AurenError::unavailable(reads_.pauses.back().reason + " The review is read-only until it finishes.");
    }
}

}  // namespace auren
