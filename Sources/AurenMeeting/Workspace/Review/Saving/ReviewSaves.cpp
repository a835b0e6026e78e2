// A review carrying out one operation of its edit queue: the refusal of
// edits made on labels changed outside the window, then the saver of each
// kind.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewQueueRules.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

// Takes one queued operation from the staleness check to its finished save. The variant in
// op->kind is tested alternative by alternative, and a branch that matches awaits its saver and
// returns, so one operation runs one branch. Branches that save speaker edits or people changes
// also build a claim, a test over journal lines that travels with the save so that adoption can
// recognise the batch it wrote. The people branches need saved labels and throw notLabelled
// without them. Nothing is caught here: an error from a saver ends the operation and reaches the
// caller.
Task<void> ReviewSaves::run(std::shared_ptr<Operation> op) {
    session_.requireMainThread();
    // Holds the review alive across the waits below; this object has just a reference to it.
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    // A reference into op is enough: the coroutine keeps its own shared pointer to the operation
    // until it ends.
    const Operation::Kind& kind = op->kind;

    // RevertWordFix is tested by name besides the undoable kinds; a kind outside both tests runs
    // whatever its basis. With an external version of 4, an edit made on basis 3 is refused and
    // one made on basis 4 goes ahead.
    const bool checked = Operation::isUndoable(kind) || std::holds_alternative<Operation::RevertWordFix>(kind);
    if (checked && op->basis < session_.editQueue().externalVersion()) {
        throw AurenError::unavailable(ReviewQueueRules::staleRefusal(*op));
    }

    if (const auto* edit = std::get_if<Operation::Edit>(&kind)) {
        std::vector<SpeakerEditAction> actions;
        actions.reserve(edit->actions.size());
        // Resolved as the operation runs, against the labels shown at this moment. The save and
        // the claim both use the resolved list, so the journal lines are compared with what was
        // really sent.
        for (const SpeakerEditAction& action : edit->actions) actions.push_back(session_.shown().resolve(action));
        // The claim owns a copy of the actions because it outlives this block: when the labels
        // cannot be reread it is handed on and held. It strips the journal lines to their actions
        // and lets SpeakerEditor::saved compare those with the ones asked for.
        Operation::Claim asked = [actions](const std::vector<SpeakerEdit>& lines) {
            std::vector<SpeakerEditAction> saved;
            saved.reserve(lines.size());
            for (const SpeakerEdit& line : lines) saved.push_back(line.action);
            return SpeakerEditor::saved(saved, actions);
        };
        Task<void> saving = saveEdit({.actions = actions,
                                      .op = op,
                                      .requireCompleteJournal = edit->requireCompleteJournal,
                                      .matching = std::move(asked)});
        co_await std::move(saving);
        co_return;
    }

    if (const auto* asked = std::get_if<Operation::Link>(&kind)) {
        // Copied because the target may be replaced below, while the queued operation stays as it
        // was asked.
        Operation::Link link = *asked;
        // The view is the saved labels as they were when the run began.
        const std::optional<SpeakerProjection> view = session_.state().savedProjection;
        // A person named as new may have been stored since the link was asked for. If two speakers
        // are given the same new name one after the other, the second link finds the person the
        // first one made and is turned into a link to that id, instead of making a second person.
        if (link.byName && link.target.kind == ProfileTarget::Kind::newPerson) {
            co_await reloadPeople();
            if (const std::optional<SpeakerProfile> known = session_.suggestions().person(link.target.value)) {
                link.target = ProfileTarget::existing(known->id);
            }
        }
        // Tests the copy taken before the people were reread, so the labels that are checked are
        // the ones the change is built on, even if others were adopted during that wait.
        if (!view) throw AurenError::unavailable(std::string(ReviewSession::notLabelled));
        // A link has no create action, so its claim is told of none; the AssignPerson branch
        // passes its own.
        Task<void> saving = savePeopleChange({.op = op,
                                              .matching = ReviewSaveRules::linkClaim(link.speakerID, std::nullopt),
                                              .learn = link.learnVoice,
                                              .change = ReviewPeopleChanges::link(link, *view, session_.state().env)});
        co_await std::move(saving);
        co_return;
    }

    if (const auto* asked = std::get_if<Operation::AssignPerson>(&kind)) {
        Operation::AssignPerson assign = *asked;
        // Resolved once and then used by both the claim and the change, which must agree on the
        // action for the batch to be recognised.
        assign.create = session_.shown().resolve(assign.create);
        if (!session_.state().savedProjection) throw AurenError::unavailable(std::string(ReviewSession::notLabelled));
        // Nothing is awaited between the check above and this read, so the projection can be used
        // in place without a copy.
        Task<void> saving = savePeopleChange({.op = op,
                                              .matching = ReviewSaveRules::linkClaim(assign.speakerID, assign.create),
                                              .learn = assign.learnVoice,
                                              .change = ReviewPeopleChanges::assign(
                                                  assign, *session_.state().savedProjection, session_.state().env)});
        co_await std::move(saving);
        co_return;
    }

    if (const auto* confirm = std::get_if<Operation::ConfirmAll>(&kind)) {
        if (!session_.state().savedProjection) throw AurenError::unavailable(std::string(ReviewSession::notLabelled));
        // The callback runs later on the worker pool, so it carries its own copy of the
        // suggestions and touches neither the operation nor the review.
        PeopleChange change = ReviewPeopleChanges::linking(
            *session_.state().savedProjection, confirm->learnVoices, session_.state().env,
            [suggestions = confirm->suggestions](const VoiceProfileService::LinkingContext& context) {
                return VoiceProfileService::confirmAll(context, suggestions);
            });
        // The claim is a general rule for confirm batches, not one built for a speaker, because
        // the batch covers a whole list of suggestions.
        Task<void> saving = savePeopleChange({.op = op,
                                              .matching = ReviewSaveRules::isConfirmBatch,
                                              .learn = confirm->learnVoices,
                                              .change = std::move(change)});
        co_await std::move(saving);
        co_return;
    }

    if (const auto* self = std::get_if<Operation::MarkSelf>(&kind)) {
        if (!session_.state().savedProjection) throw AurenError::unavailable(std::string(ReviewSession::notLabelled));
        // The full name is read here on the main thread and copied into the callback, which has no
        // access to the review's state when it runs.
        PeopleChange change = ReviewPeopleChanges::linking(
            *session_.state().savedProjection, self->learnVoice, session_.state().env,
            [speakerID = self->speakerID,
             fullName = session_.state().fullName](const VoiceProfileService::LinkingContext& context) {
                return VoiceProfileService::markSelf(context, speakerID, {}, fullName);
            });
        Task<void> saving = savePeopleChange({.op = op,
                                              .matching = ReviewSaveRules::linkClaim(self->speakerID, std::nullopt),
                                              .learn = self->learnVoice,
                                              .change = std::move(change)});
        co_await std::move(saving);
        co_return;
    }

    if (const auto* undo = std::get_if<Operation::Undo>(&kind)) {
        std::vector<std::string> batches;
        std::optional<WordEditUndo> wordEdit;
        // The target is either an operation still held by the queue side or an entry from the undo
        // stack. Both are reduced to the same two values, copied so that later changes to their
        // source do not disturb the loop below.
        if (const auto* target = std::get_if<std::shared_ptr<Operation>>(&undo->target.value)) {
            const Operation& undone = **target;
            // Refused before its batches are read: batches are matched to an operation when its
            // labels are adopted, and that has not happened here.
            if (undone.savedUnreloaded) {
                throw AurenError::unavailable(session_.state().reloadProblem.value_or(
                    "The speaker labels could not be reread. The review is read-only until they are reread."));
            }
            batches = undone.batches;
            wordEdit = undone.wordEdit;
        } else {
            const UndoEntry& entry = std::get<UndoEntry>(undo->target.value);
            batches = entry.batches;
            wordEdit = entry.wordEdit;
        }
        // The words go first, so a failure here leaves every batch of the operation untouched.
        if (wordEdit) {
            Task<void> undoingWords = session_.wordEdits().undoWordEdit(*wordEdit);
            co_await std::move(undoingWords);
        }
        // Newest first, since later batches may build on earlier ones. With batches a, b and c, c
        // goes first; if b then fails, c stays undone and a stays in effect. When the whole undo
        // is tried again, c is found to be no longer in effect and is passed over. An operation
        // with words but no batches skips the loop.
        for (auto batch = batches.rbegin(); batch != batches.rend(); ++batch) {
            Task<void> undoing = undoBatch(*batch, op);
            co_await std::move(undoing);
        }
        co_return;
    }

    // This branch and the two after it pass on neither the operation nor a claim: they leave no
    // batch to be matched to it.
    if (const auto* relabel = std::get_if<Operation::Relabel>(&kind)) {
        Task<void> running = session_.relabelling().runRelabel(relabel->arguments);
        co_await std::move(running);
        co_return;
    }

    if (std::holds_alternative<Operation::Reload>(kind)) {
        Task<void> reloading = session_.labelRereads().reloadLabels();
        co_await std::move(reloading);
        co_return;
    }

    if (std::holds_alternative<Operation::Exports>(kind)) {
        Task<void> rewriting = session_.exportFiles().regenerate();
        co_await std::move(rewriting);
        co_return;
    }

    if (const auto* revert = std::get_if<Operation::RevertWordFix>(&kind)) {
        Task<void> reverting = session_.wordEdits().runRevertWordFix(op, revert->word);
        co_await std::move(reverting);
        co_return;
    }

    // The last alternative is taken without a test. A new kind added to the variant without its
    // own branch above would throw std::bad_variant_access here instead of passing unnoticed.
    const auto& edit = std::get<Operation::EditWords>(kind);
    Task<void> saving = session_.wordEdits().saveWordEdit(edit.request, edit.segment, op);
    co_await std::move(saving);
}

}  // namespace auren
