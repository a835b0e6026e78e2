#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewDeletedWords.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditUndo.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditWait.hpp"

namespace auren {

class ReviewSession;
namespace SessionWordEdit {
class IncompletePublication;
struct Outcome;
struct Restored;
}  // namespace SessionWordEdit
namespace SessionWordFixRevert {
struct Outcome;
}  // namespace SessionWordFixRevert

// The word edits of a review: words typed over, fixes reverted and deleted
// words restored, each checked against what the window showed and queued;
// their saving, published as new revisions with their speaker heads; and the
// speaker head a word change still owes, which it owns. Made by its review
// and reached through it (ReviewSession::wordEdits): it takes in what it
// saved through its review's adoption and read-only hold. On the review's
// main executor.
class ReviewWordEdits {
public:
    using Operation = ReviewOperation;
    using WordEditUndo = ReviewWordEditUndo;

    explicit ReviewWordEdits(ReviewSession& session) : session_(session) {}
    ReviewWordEdits(const ReviewWordEdits&) = delete;
    ReviewWordEdits& operator=(const ReviewWordEdits&) = delete;

    // A head labelling run a word change or a fix revert still has to publish.
    struct OwedHead {
        std::string transcriptID;
        std::string runID;
        bool revert = false;
        bool operator==(const OwedHead&) const = default;
    };

    // ---- Queueing word edits (ReviewWordEdits.cpp) -----------------------

    // A word edit the user is still typing, handed over when the review
    // pauses or closes and queued like queueWordEdit.
    struct TypedEdit {
        std::vector<WordRef> words;  // the words being replaced, as shown
        std::string text;            // what the user typed
        ReviewRevision seen;         // what the window showed when the edit began
        std::optional<std::vector<std::string>> expected{};  // the text shown for each word
        bool operator==(const TypedEdit&) const = default;
    };
    // Told about a saved word edit before its waiter returns or throws, and
    // the waiter of a queued word edit (ReviewWordEditWait's).
    using WordEditCommitted = ReviewWordEditWait::Committed;
    using WordEditWaiter = ReviewWordEditWait::Waiter;

    // Checks a word edit and queues it as one editWords operation, without
    // optimistic actions, its movesSeen the moves shown now. In this order,
    // each refusal invalidInput with nothing queued: the edit guard
    // (`whileUnread` as given, its error unchanged); words reread from
    // outside since `seen`; a transcript changed since labelling
    // (labelAgainFirst); a damaged or newer journal
    // (speakerChangesUnreadable); an unreadable base revision
    // (baseUnreadable); a word replaced by a word change saved or taken back
    // since `seen` (the others carried through them); then, given
    // `expecting`, words that no longer read exactly as shown; and
    // wordEditRequest's own refusals. The refusals about changed words end
    // with the aside quoting what was typed. No words: none queued.
    struct WordEditAsk {
        std::vector<WordRef> words;  // the words replaced, as shown
        std::string text;            // what replaces them
        std::optional<ReviewRevision> seen{};  // what the window showed when the edit began
        bool whileUnread = false;
        std::optional<std::vector<std::string>> expecting{};  // the text shown for each word
        bool verbatim = false;
    };
    std::shared_ptr<Operation> queuedWordEdit(WordEditAsk ask);
    // The window's typed edit: queuedWordEdit of `ask` (not verbatim unless
    // it says so) and its waiter, told of the saved edit through `committed`;
    // none when there were no words.
    std::optional<WordEditWaiter> queueWordEdit(WordEditAsk ask, WordEditCommitted committed = {});
    // queueWordEdit awaited at once.
    Task<std::optional<ReviewWordEdit>> editWords(WordEditAsk ask, WordEditCommitted committed = {});
    // Takes back the fix shown at the word: a word edit of this review by a
    // verbatim edit of all its words back to what was heard, an automatic
    // correction or term by a revertWordFix operation; refused with the
    // reason words cannot be edited, the revert's refusal, or "That word was
    // not fixed automatically.". Returns once saved; rethrows its error.
    Task<void> revertWordFix(WordRef ref);

    // ---- Deleted words (ReviewWordEditsDeletedWords.cpp) -----------------

    // The words deleted in the review that can be brought back, by start
    // (the run's order on equal starts): a segment of the run's removed
    // segments that is known, has removed words with a text, and whose
    // deletion the run can still give back to a turn. Empty unless the
    // review is editable and words can be edited.
    std::vector<ReviewDeletedWords> deletedWords() const;
    // The deleted words whose nearest shown turn is the (resolved) turn: a
    // turn of their track before one of another track, then the smaller gap,
    // then the earlier turn. Empty for a turn not shown.
    std::vector<ReviewDeletedWords> deletedWords(std::string_view turnID) const;
    // Queues the restore of the segment's deleted words as one word edit and
    // returns its waiter; refused (invalidInput) when words cannot be edited,
    // the segment has no deleted words, or the run no longer knows a turn
    // for them.
    WordEditWaiter queueRestoreDeletedWords(const std::string& segmentID, WordEditCommitted committed = {});
    // queueRestoreDeletedWords awaited at once.
    Task<void> restoreDeletedWords(std::string segmentID);

    // ---- The owed speaker head (ReviewWordEditsPublication.cpp) ----------

    // Republishes the speaker head owed to the current transcript (nothing
    // without an owed head): on the worker pool, under the session's processing
    // lease (tried for 1 s), the fix revert's or the word edit's head repair
    // as the owed head says. A run it published is recorded in
    // turnKeepingRuns as keeping the owed run's turns; the owed head stays until
    // an adoption clears it. The lease's or the repair's error is thrown
    // unchanged, with nothing recorded.
    Task<void> repairOwedHead();

    // ---- Saving word edits, their undo and publishing word changes
    // (ReviewWordEditsSaves.cpp, ReviewWordEditsPublication.cpp) -------
    // (for the engine's runner; on the main executor)

    // One publication of a word change (an edit, a restore or an undo).
    template <class Value>
    struct WordChange {
        // The first words of every message about it: "The words were
        // edited" or "The edit was undone".
        std::string what;
        std::string transcriptID;  // the revision the change is made on
        std::string runID;         // the head run the change is made on
        // What of a publication saved only in part counts as its result.
        std::function<std::optional<Value>(const SessionWordEdit::IncompletePublication&)> recover;
        // Records a committed change, given what was published (none: nothing).
        std::function<void(std::optional<Value>)> committed;
        // The publication, run on the worker pool; none when nothing changed.
        std::function<std::optional<Value>(std::stop_token)> work;
    };
    // Runs the work on the worker pool and brings the review in step. Done:
    // committed, lastSavedAt and an export rewrite owed, the labels reread
    // and adopted, or, when the reread fails, the review held read-only
    // ("<what>, but the window could not reread the speaker labels: " and
    // the reason) and incomplete "<what>, but the review could not be
    // refreshed." thrown. Nothing published: nothing recorded or owed, the
    // labels reread and adopted (a failed reread ignored). Saved in part:
    // committed with what `recover` gives, lastSavedAt, an export rewrite
    // and the head owed; the head repaired and the labels reread at once,
    // and adopted when they carry a projection on the current words;
    // otherwise held read-only ("<what>, but its speaker labels could not
    // be saved or reread (<why>); Reload tries again.", the head still owed)
    // and incomplete with the publication's own message thrown. Cancelled:
    // rethrown, nothing recorded. Refused: the labels reread and adopted as
    // changed elsewhere (an error line when that fails), the refusal rethrown.
    template <class Value>
    Task<std::optional<Value>> publishWordChange(WordChange<Value> change);
    // The labels read again after a word change or a fix revert
    // (loadSnapshot), once the beforeWordChangeReread hook ran; the hook's
    // error counts as the read's.
    Task<SpeakerSessionSnapshot> rereadAfterWordChange();

    // Saves the editWords operation `op`: the request, made on `segment` as
    // the window showed it, carried through the word moves of its segment
    // saved since it was queued (ReviewWordSaveRules::carried, refused with
    // invalidInput), refused without a labelling run, then published with
    // SessionWordEdit::run. Once committed: the published run keeps the shown
    // run's turns, the revision is the review's own, `op` records the edit
    // the window gets and what undoing it needs, the move is appended and
    // queued splits of the segment refused. One info line.
    Task<void> saveWordEdit(TranscriptWordEdit::Request request, TranscriptSegment segment,
                            std::shared_ptr<Operation> op);
    // What saveWordEdit publishes, its refusals thrown.
    WordChange<SessionWordEdit::Outcome> wordEditChange(const TranscriptWordEdit::Request& request,
                                                        const TranscriptSegment& segment,
                                                        std::shared_ptr<Operation> op);
    // Republishes the revision a word edit replaced, its labels carried back
    // (SessionWordEdit::restore): refused (invalidInput) unless the edit's
    // revision, or the copy an undo of a later edit published for it, is the
    // one shown, and without a labelling run. Once committed (also when
    // saved in part with nothing restored): the copy recorded, the inverse
    // move appended and queued splits of the segment refused.
    Task<void> undoWordEdit(WordEditUndo undo);
    // What undoWordEdit publishes, its refusals thrown.
    WordChange<SessionWordEdit::Restored> wordUndoChange(const WordEditUndo& undo);
    // After a fix revert was committed: its revision the review's own, its
    // move appended, queued splits of its segment refused, and the word
    // edits' undo entries dropped.
    void revertCommitted(const SessionWordFixRevert::Outcome& outcome);
    // Drops the queued (not running) speaker edits that split a turn at a
    // word of the segment, each refused with ReviewWordSaveRules::splitAgain.
    void refuseQueuedSplits(const std::string& segmentID);

    // ---- Fix reverts (ReviewWordEditsFixRevert.cpp) -----------------------
    // (for the engine's runner; on the main executor)

    // Reverts the automatic fix at `ref`, carried through the word changes
    // saved since `op` was queued (invalidInput "That word was edited
    // meanwhile, so its fix is no longer there to revert." when it was
    // replaced; "The speaker labels cannot be kept on the reverted words."
    // without a labelling run), published on the worker pool
    // (SessionWordFixRevert::run). Saved: committed, the labels reread and
    // taken in (read-only and incomplete when they do not reread). Saved
    // but not fully published: the head owed and repaired, then the labels
    // reread and taken in, or the review read-only with why and the error
    // thrown. Refused: the labels reread and taken in as changed outside,
    // the refusal thrown. A cancellation passes unchanged.
    Task<void> runRevertWordFix(std::shared_ptr<Operation> op, WordRef ref);
    // One publication of a fix revert: the revisions it is made on and its
    // work on the worker pool (SessionWordFixRevert::run).
    struct FixRevert {
        std::string transcriptID;  // the revision the revert is made on
        std::string runID;         // the head run the revert is made on
        std::function<SessionWordFixRevert::Outcome(std::stop_token)> work;
    };
    // What runRevertWordFix publishes, its refusals thrown.
    FixRevert fixRevert(const Operation& op, const WordRef& ref);
    // Runs the revert's work on the worker pool and brings the review in
    // step as runRevertWordFix says, every reread through
    // rereadAfterWordChange.
    Task<void> publishFixRevert(FixRevert revert);

    // The head owed since a word change or a fix revert was saved only in
    // part; none once an adoption took in labels on the current transcript.
    const std::optional<OwedHead>& owedHead() const noexcept { return owedHead_; }
    // A head is owed from now on (none: no longer owed).
    void setOwedHead(std::optional<OwedHead> owed) { owedHead_ = std::move(owed); }

private:
    ReviewSession& session_;
    std::optional<OwedHead> owedHead_;
};

}  // namespace auren
