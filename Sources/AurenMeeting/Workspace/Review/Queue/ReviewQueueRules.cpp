/*
 * Decides, from the queue and plain values passed in, what the engine and the display then carry
 * out. The question whether an operation may run ahead of unread labels is central: both the
 * choice of the next operation and the list left at closing rest on it, and it depends on the
 * operation's place in the queue. The functions keep no state, so callers must pass the whole
 * current queue and not a filtered one.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"

#include <algorithm>
#include <string_view>
#include <variant>

#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

namespace {

constexpr std::string_view closedBeforeRereadOpening = "The review closed before the speaker labels could be reread, so ";

}  // namespace

std::shared_ptr<ReviewOperation> ReviewQueueRules::next(const Queue& queue, bool labelsUnread) {
    for (const auto& operation : queue) {
        if (!labelsUnread || runsAhead(queue, *operation)) return operation;
    }
    return nullptr;
}

bool ReviewQueueRules::isEditKind(const Operation::Kind& kind) noexcept {
    // Rests on the numbering of the kinds: one numbered at or below EditWords counts as an edit
    // and holds back the relabels behind it.
    return Operation::number(kind) <= Operation::number(Operation::Kind(Operation::EditWords{}));
}

bool ReviewQueueRules::runsAhead(const Queue& queue, const Operation& operation) {
    if (std::holds_alternative<Operation::Reload>(operation.kind)) return true;
    if (std::holds_alternative<Operation::Exports>(operation.kind)) return true;
    if (!std::holds_alternative<Operation::Relabel>(operation.kind)) return false;
    for (const auto& before : queue) {
        // Matched by address, and before the kind is looked at, so only operations ahead of this
        // one count. In a queue of relabel, edit, relabel, the first relabel runs ahead and the
        // second does not.
        if (before.get() == &operation) return true;
        if (isEditKind(before->kind)) return false;
    }
    return true;
}

std::optional<std::string> ReviewQueueRules::activityText(const Operation::Kind& kind, bool exportsPending) {
    if (std::holds_alternative<Operation::Relabel>(kind)) return "Labelling speakers again…";
    if (std::holds_alternative<Operation::Reload>(kind)) return std::nullopt;
    if (std::holds_alternative<Operation::Exports>(kind)) {
        if (exportsPending) return "Updating the transcript files…";
        return std::nullopt;
    }
    return "Saving…";
}

bool ReviewQueueRules::isStale(const Operation& operation, std::int64_t externalVersion) {
    // The comparison is strict: with a basis of 3, an external version of 3 leaves the edit valid
    // and 4 makes it stale. A running operation is never stale here.
    return operation.lifecycle == Operation::Lifecycle::queued() && Operation::isUndoable(operation.kind) &&
           operation.basis < externalVersion;
}

std::string ReviewQueueRules::staleRefusal(const Operation& operation) {
    std::string message(changedElsewhere);
    if (const auto* edit = std::get_if<Operation::EditWords>(&operation.kind)) {
        message += TranscriptWordEdit::typedNote(edit->request.text);
    }
    return message;
}

std::string ReviewQueueRules::closedRefusal(const Operation& operation) {
    std::string message(closedBeforeRereadOpening);
    if (const auto* edit = std::get_if<Operation::EditWords>(&operation.kind)) {
        message += "an edit was not saved";
        message += TranscriptWordEdit::typedAside(edit->request.text);
        message += '.';
        return message;
    }
    message += "a change was not saved.";
    return message;
}

ReviewQueueRules::Queue ReviewQueueRules::leftAtClose(const Queue& queue) {
    Queue left;
    for (const auto& operation : queue) {
        // Tested against the full queue, not against `left`. For a queued edit, relabel and
        // export, the edit and the relabel behind it are left, while the export is not.
        if (operation->lifecycle == Operation::Lifecycle::queued() && !runsAhead(queue, *operation)) {
            left.push_back(operation);
        }
    }
    return left;
}

std::string ReviewQueueRules::waitingNote(const std::string& typed) {
    return "The edit waits until the speaker labels are reread." + TranscriptWordEdit::typedNote(typed);
}

bool ReviewQueueRules::leavesUndoEntry(const Operation& operation) noexcept {
    // A word edit counts even when it saved no batch; an operation that saved neither leaves
    // nothing to undo.
    return Operation::isUndoable(operation.kind) && !operation.undone && !operation.overtaken &&
           (!operation.batches.empty() || operation.wordEdit.has_value());
}

std::vector<SpeakerEditAction> ReviewQueueRules::reverts(const std::vector<std::string>& batches,
                                                         const std::vector<SpeakerEdit>& journal,
                                                         const std::set<std::string>& applied) {
    std::vector<SpeakerEditAction> actions;
    for (auto key = batches.rbegin(); key != batches.rend(); ++key) {
        for (const SpeakerEdit& line : journal) {
            const std::string& lineKey = line.batchID ? *line.batchID : line.id;
            if (lineKey != *key || !applied.contains(line.id)) continue;
            actions.push_back({SpeakerEditAction::Revert{line.id}});
        }
    }
    return actions;
}

}  // namespace auren
