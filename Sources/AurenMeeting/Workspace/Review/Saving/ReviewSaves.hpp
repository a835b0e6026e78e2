#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewOffload.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewPeopleChanges.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewReading.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoEntry.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditUndo.hpp"

namespace auren {

class ReviewSession;

// The saving of a review's queued operations, for the engine's runner: each
// operation handed to the saver of its kind (edits made on labels changed
// outside refused first); speaker edits saved into the journal and people
// changes through the people store, with the voice samples they leave owed;
// saved batches undone; what a failed save leaves shown and which error it
// gives; and the undo entry a failed undo gets back. What it saved is taken
// in through its review's adoption. Keeps no state of its own: made by its
// review and reached through it (ReviewSession::saves). On the review's main
// executor.
class ReviewSaves {
public:
    using Operation = ReviewOperation;
    using UndoEntry = ReviewUndoEntry;
    using WordEditUndo = ReviewWordEditUndo;
    using KnownPeople = ReviewReading::KnownPeople;
    template <class T>
    using Outcome = ReviewOffload::Outcome<T>;

    explicit ReviewSaves(ReviewSession& session) : session_(session) {}
    ReviewSaves(const ReviewSaves&) = delete;
    ReviewSaves& operator=(const ReviewSaves&) = delete;

    // After a speaker or people save (or the undo of a saved batch) failed
    // with `error`; always throws (ReviewSavesFailures.cpp). A
    // cancellation is rethrown at once, nothing read. Otherwise the labels
    // are read again (loadSnapshot). An incomplete save (AurenError
    // incomplete: saved, then a later step failed) is adopted for `op` with
    // `matching` (or, unread, held read-only with "The change was saved, but
    // the window could not reread the speaker labels: " and the reason, the
    // running operation keeping its claim), then counts as saved
    // (lastSavedAt), schedules the export rewrite, logs an error line, asks
    // for a sample sync when `refreshSamples` and there is a people store,
    // and rethrows `error`. A refusal (a notice line) is adopted as changed
    // elsewhere; the speaker editor's stale sentence, exactly, becomes
    // changedElsewhere (AurenError unavailable), also when the reread fails,
    // which holds the review read-only ("The speaker labels changed outside
    // this window, and the window could not reread them: " and the reason);
    // any other refusal is rethrown, the review left on its old labels with
    // an error line when the reread fails.
    struct SaveFailed {
        std::exception_ptr error;
        std::shared_ptr<Operation> op{};  // none: an undo of a saved batch
        bool refreshSamples = false;
        std::optional<Operation::Claim> matching{};
    };
    Task<void> handleFailure(SaveFailed failed);

    // ---- Saving speaker and people changes and undoing saved batches
    // (ReviewSavesPeople.cpp, ReviewSavesUndo.cpp) --------------------------

    // A change of people and labels, run on the worker pool (ReviewPeopleChanges).
    using PeopleChange = ReviewPeopleChanges::Change;

    // Saves the speaker edits (resolved to saved ids) as one "app" batch on
    // the saved labels, on the worker pool: people reread first, then
    // SpeakerEditor::applyUnlessUnchanged (no export rewrite). A batch that
    // would change nothing writes nothing: a log line, the labels reread and
    // adopted (a failed reread ignored), no error. A saved batch is adopted
    // with `matching`; once taken, lastSavedAt and an export rewrite owed,
    // then a sample sync when the result asks for one and there is a people
    // store. Errors go through the save's failure step.
    struct EditSave {
        std::vector<SpeakerEditAction> actions;
        std::shared_ptr<Operation> op;
        bool requireCompleteJournal = false;
        Operation::Claim matching;
    };
    Task<void> saveEdit(EditSave save);
    // Runs a people change: refused (unavailable: ReviewSaveRules::noPeople)
    // without a people store, nothing started. Reads the store's forget
    // epoch (0 when unreadable), runs `change` on the worker pool, rereads
    // the people whatever came of it. Saved: adopted with `matching`; once
    // taken, lastSavedAt and the export files counted as written. Then, and
    // also before an `incomplete` error is thrown on, owes the samples of
    // the people the change deferred under its last batch (owe).
    struct PeopleSave {
        std::shared_ptr<Operation> op;
        Operation::Claim matching;
        bool learn = false;
        PeopleChange change;
    };
    Task<void> savePeopleChange(PeopleSave save);
    // Reads the known people again (people(store)) on the worker pool and
    // takes them in; nothing without a people store.
    Task<void> reloadPeople();



    // Undoes one saved batch: people reread, then its lines still in effect
    // (ReviewUndoRules::plan) taken back on the worker pool, by the editor's
    // undo-last step when it is the newest undoable batch (the labels then
    // reread), else by reverts of exactly those lines; adopted with the claim
    // of its reverts (once taken, lastSavedAt and an export rewrite owed);
    // the linked people's requests withdrawn and a sample sync asked for
    // when the result wants one. A batch no longer in effect: a log line and
    // nothing written. Errors go through the save's failure step, an
    // `incomplete` one after the requests were withdrawn. `op` is not used.
    Task<void> undoBatch(std::string batchID, std::shared_ptr<Operation> op);
    // After an operation failed: an undo that saved nothing gets its entry
    // (or its running operation's change) back on the undo stack in order
    // while the labels still belong to its run (and, for a word edit, the
    // words are still its revision's), with a log line; nothing for other
    // kinds, an undo saved but unread, or an `incomplete` error.
    void restoreUndo(const Operation& op, std::exception_ptr error);
    // The transcript revision that stands for `id` now (ReviewUndoRules::standIn).
    std::string currentStandIn(const std::string& id) const;

    // The session read again (loadSnapshot); none when it cannot be read.
    Task<std::optional<SpeakerSessionSnapshot>> rereadAfterSave();

    // ---- Running one queued operation (ReviewSaves.cpp) ----------------------

    // Carries out the operation, handing it to the saver of its kind; returns
    // once it succeeded and throws what it failed with. Speaker, people and
    // word edits queued before labels changed outside the window were adopted
    // are refused first (unavailable: changedElsewhere), nothing saved. An
    // undo of an operation saved but unread is refused with reloadProblem;
    // a word edit's undo takes back its words first, then its batches newest
    // first, the first error ending it.
    Task<void> run(std::shared_ptr<Operation> op);

private:
    ReviewSession& session_;
};

}  // namespace auren
