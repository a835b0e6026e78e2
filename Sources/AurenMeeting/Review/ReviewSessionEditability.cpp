// ReviewSession's read-only questions of the window: whether the review may
// be edited now and why not, what its banner and footer show, and the guard
// of every edit command.

#include "AurenMeeting/Review/ReviewSession.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

namespace auren {

// Answers what the window may do with the review now and guards the edit commands, all from the
// session's state on the main thread. Editing as a whole depends on the window being open, usable
// labels, no reload problem, no queued relabelling and no pause; editing words adds conditions on
// the transcript, the journal and the word checks. The questions return a flag or a sentence to
// show, while requireEditable throws the reason instead.
const AurenError ReviewSession::labelAgainFirst = AurenError::invalidInput(
    "The transcript changed after speakers were labelled, so words cannot be edited here yet. "
    "Use Label Again first, then edit words.");
const AurenError ReviewSession::speakerChangesUnreadable = AurenError::invalidInput(
    "Some of this meeting's speaker changes cannot be read (damaged, or saved by a newer Murmel), so words "
    "cannot be edited here: the speaker labels could not be kept on the edited words.");
const AurenError ReviewSession::baseUnreadable = AurenError::invalidInput(
    "The transcript revision this one was fixed from cannot be read (missing or damaged), so words cannot be "
    "edited or fixes reverted here: what the recognizer wrote under each fix is kept there.");

std::string ReviewSession::sessionName() const {
    requireMainThread();
    return state_.snapshot.sessionName();
}

// The latest end of any chunk or shown turn: chunks ending at 60 and 118 with a turn ending at 120
// give 120. With neither, the result is 0.
double ReviewSession::durationSeconds() const {
    requireMainThread();
    double longest = 0;
    for (const auto& chunk : state_.snapshot.manifest.chunks) longest = std::max(longest, chunk.end);
    if (state_.projection) {
        for (const auto& turn : state_.projection->turns) longest = std::max(longest, turn.end);
    }
    return longest;
}

// Tests the same conditions as requireEditable without whileUnread, so a condition added to one
// belongs in the other too.
bool ReviewSession::isEditable() const {
    requireMainThread();
    return !state_.closed && state_.snapshot.projection && !state_.reloadProblem && !isRelabelling() &&
           state_.pauses.empty();
}

// A relabelling counts for as long as it is in the queue, whether or not it has begun.
bool ReviewSession::isRelabelling() const {
    requireMainThread();
    return std::any_of(state_.queue.begin(), state_.queue.end(), [](const auto& operation) {
        return std::holds_alternative<Operation::Relabel>(operation->kind);
    });
}

std::optional<std::string> ReviewSession::pauseReason() const {
    requireMainThread();
    if (state_.pauses.empty()) return std::nullopt;
    // With several pauses at once, the last entry in the list gives the reason.
    return state_.pauses.back().reason;
}

bool ReviewSession::canEditWords() const { return isEditable() && !wordEditingBlocked(); }

// No value also comes back when the whole review is read-only, so it does not alone mean that
// words can be edited; canEditWords tests both.
std::optional<std::string> ReviewSession::wordEditingBlocked() const {
    requireMainThread();
    if (!isEditable()) return std::nullopt;
    if (state_.snapshot.transcriptChanged) return labelAgainFirst.message();
    if (!state_.snapshot.journal.isComplete()) return speakerChangesUnreadable.message();
    if (!baseReadable()) return baseUnreadable.message();
    const WordChecks* const ready = wordCheckReads_.ready(state_.snapshot);
    // Until the word checks are ready, ready is null and this condition does not block editing.
    if (ready && ready->repeatedIDs) return "That segment's word positions cannot be edited safely.";
    return std::nullopt;
}

// A transcript not fixed from another needs no base. For one that is, the base counts as readable
// until finished checks say otherwise.
bool ReviewSession::baseReadable() const {
    requireMainThread();
    if (!state_.snapshot.transcript.fixedFrom) return true;
    const WordChecks* const ready = wordCheckReads_.ready(state_.snapshot);
    return !ready || !ready->baseUnreadable;
}

bool ReviewSession::isWorking() const {
    requireMainThread();
    return !state_.queue.empty();
}

bool ReviewSession::canUndo() const {
    requireMainThread();
    if (!undoStack_.empty()) return true;
    // A queued operation can be undone before it reaches the undo stack, unless it is already
    // marked undone.
    return std::any_of(state_.queue.begin(), state_.queue.end(), [](const auto& operation) {
        return !operation->undone && Operation::isUndoable(operation->kind);
    });
}

// Counts changes as groups, not single edits. Two applied edits of one saved batch, one saved edit
// without a batch and three edits of one queued operation give 3.
std::int64_t ReviewSession::changeCount() const {
    requireMainThread();
    if (!state_.projection) return 0;
    std::map<std::string, std::string> savedGroup;  // edit id -> its batch, or itself
    if (state_.savedProjection) {
        for (const auto& edit : state_.snapshot.journal.edits) {
            // Edits made on another run's labels are left out of the saved groups.
            if (edit.baseRunID != state_.savedProjection->runID) continue;
            savedGroup.emplace(edit.id, edit.batchID.value_or(edit.id));
        }
    }
    // A saved batch, a queued operation and a lone edit are groups of their
    // own kinds, never one another even when their names agree.
    enum class Group { saved, queued, single };
    // Queued groups have an empty name, so the operation's address is what keeps two of them
    // apart.
    std::set<std::tuple<Group, std::string, const Operation*>> groups;
    for (const auto& id : state_.projection->appliedEditIDs) {
        if (const auto saved = savedGroup.find(id); saved != savedGroup.end()) {
            groups.emplace(Group::saved, saved->second, nullptr);
            continue;
        }
        if (const auto owner = state_.optimisticOwner.find(id); owner != state_.optimisticOwner.end()) {
            // If the owning operation no longer exists, the edit falls through and counts as a
            // single one.
            if (const auto operation = owner->second.lock()) {
                groups.emplace(Group::queued, std::string(), operation.get());
                continue;
            }
        }
        groups.emplace(Group::single, id, nullptr);
    }
    return static_cast<std::int64_t>(groups.size());
}

std::int64_t ReviewSession::staleEditCount() const {
    requireMainThread();
    if (!state_.projection) return 0;
    return static_cast<std::int64_t>(state_.projection->staleEdits.size());
}

const std::vector<SpeakerProfile>& ReviewSession::knownPeople() const {
    requireMainThread();
    return state_.people;
}

// The order of the tests decides which reason is given when several apply. Setting whileUnread
// lifts only the reload problem; the other conditions still throw.
void ReviewSession::requireEditable(bool whileUnread) const {
    requireMainThread();
    if (state_.closed) throw AurenError::unavailable("The review window is closed.");
    if (!state_.snapshot.projection) {
        throw AurenError::unavailable(
            state_.snapshot.runProblem.value_or("This meeting's speaker labels cannot be used."));
    }
    if (state_.reloadProblem && !whileUnread) throw AurenError::unavailable(*state_.reloadProblem);
    if (isRelabelling()) {
        throw AurenError::unavailable("Murmel is labelling this meeting's speakers again; wait until it finishes.");
    }
    if (!state_.pauses.empty()) {
        throw AurenError::unavailable(state_.pauses.back().reason + " The review is read-only until it finishes.");
    }
}

}  // namespace auren
