#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Concurrency/Pending.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Speakers/WordRef.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Workspace/People/ProfileTarget.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewUndoEntry.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEditUndo.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

// One edit queued in a review (ReviewSession::Operation): what to do, the
// speaker-label actions shown at once before it is saved, where it stands,
// what it saved and its outcome, which the edit command that queued it
// awaits.
//
// An operation is state of the review's main executor: it is made, queued,
// run, finished and awaited there, and nothing in it takes a lock. It is
// always held by a shared_ptr (make), and its identity is that pointer: the
// queue and undo find an operation by it.
//
// Awaiting (wait): a waiter of an operation that is already finished
// returns, or throws its error, at once; otherwise it is suspended until
// finish() and then resumed as a job of its executor. So a waiter never
// misses the outcome, whether the operation finished before or after the
// wait began.
class ReviewOperation : public std::enable_shared_from_this<ReviewOperation> {
public:
    // Where an operation stands. `ran` (finished only) tells whether it had
    // started running before it was finished. Two finished stages are equal
    // only with the same `ran`.
    struct Lifecycle {
        enum class Stage { finished, queued, running };
        Stage stage = Stage::queued;
        bool ran = false;

        static Lifecycle finished(bool ran) { return {Stage::finished, ran}; }
        static Lifecycle queued() { return {Stage::queued, false}; }
        static Lifecycle running() { return {Stage::running, false}; }

        bool isFinished() const noexcept { return stage == Stage::finished; }

        bool operator==(const Lifecycle& other) const noexcept {
            return stage == other.stage && (stage != Stage::finished || ran == other.ran);
        }
    };

    // What an undo takes back: an entry taken from the review's undo stack,
    // or an operation still in the queue.
    struct UndoTarget {
        std::variant<ReviewUndoEntry, std::shared_ptr<ReviewOperation>> value;

        static UndoTarget saved(ReviewUndoEntry entry) { return {std::move(entry)}; }
        static UndoTarget operation(std::shared_ptr<ReviewOperation> operation) { return {std::move(operation)}; }

        bool operator==(const UndoTarget&) const = default;  // operations by identity
    };

    // ---- The kinds, in the order of their numbers (Kind's index) ---------

    // 0: speaker edits.
    struct Edit {
        std::vector<SpeakerEditAction> actions;
        bool requireCompleteJournal = false;
        bool operator==(const Edit&) const = default;
    };
    // 1: a speaker linked to a person.
    struct Link {
        std::string speakerID;
        ProfileTarget target;
        bool learnVoice = false;
        bool byName = false;
        bool operator==(const Link&) const = default;
    };
    // 2: turns given to a person, through the new speaker `create` makes.
    struct AssignPerson {
        SpeakerEditAction create;
        std::string speakerID;
        std::string profileID;
        bool learnVoice = false;
        bool operator==(const AssignPerson&) const = default;
    };
    // 3: every suggestion confirmed; speaker id -> person id.
    struct ConfirmAll {
        bool learnVoices = false;
        std::map<std::string, std::string> suggestions;
        bool operator==(const ConfirmAll&) const = default;
    };
    // 4: a speaker marked as the user.
    struct MarkSelf {
        std::string speakerID;
        bool learnVoice = false;
        bool operator==(const MarkSelf&) const = default;
    };
    // 5: undo.
    struct Undo {
        UndoTarget target;
        bool operator==(const Undo&) const = default;
    };
    // 6: an automatic word fix reverted.
    struct RevertWordFix {
        WordRef word;
        bool operator==(const RevertWordFix&) const = default;
    };
    // 7: a word edit, or deleted words restored, of `segment`.
    struct EditWords {
        TranscriptWordEdit::Request request;
        TranscriptSegment segment;
        bool operator==(const EditWords&) const = default;
    };
    // 8: the speakers labelled again by the tool run with these arguments.
    struct Relabel {
        std::vector<std::string> arguments;
        bool operator==(const Relabel&) const = default;
    };
    // 9: labels and transcript read again.
    struct Reload {
        bool operator==(const Reload&) const = default;
    };
    // 10: the transcript export files written again.
    struct Exports {
        bool operator==(const Exports&) const = default;
    };

    using Kind = std::variant<Edit, Link, AssignPerson, ConfirmAll, MarkSelf, Undo, RevertWordFix, EditWords, Relabel,
                              Reload, Exports>;

    // Whether undo takes an operation of this kind back, and whether it
    // leaves an undo entry once saved: edit, link, assignPerson, confirmAll,
    // markSelf and editWords.
    static bool isUndoable(const Kind& kind) noexcept;
    // The kind's number: its position in Kind.
    static std::size_t number(const Kind& kind) noexcept { return kind.index(); }

    // Recognises the operation's saved edit batches among journal lines read
    // later.
    using Claim = std::function<bool(const std::vector<SpeakerEdit>&)>;

    // A queued operation; on the main executor. Each optimistic action gets a
    // new upper-case UUID in `optimisticIDs`, in the same order.
    static std::shared_ptr<ReviewOperation> make(Kind kind, std::int64_t basis, std::optional<std::string> runID,
                                                 std::vector<SpeakerEditAction> optimistic = {});

    ReviewOperation(const ReviewOperation&) = delete;
    ReviewOperation& operator=(const ReviewOperation&) = delete;

    // ---- Set at creation ----
    const Kind kind;
    const std::int64_t basis;  // the review's saved version when queued
    const std::optional<std::string> runID;  // the snapshot's labelling run when queued
    const std::vector<SpeakerEditAction> optimistic;  // shown at once, before saving
    const std::vector<std::string> optimisticIDs;     // the edit id each optimistic action is shown under

    // ---- Changed while queued and run ----
    Lifecycle lifecycle = Lifecycle::queued();
    bool undone = false;      // the user undid it: nothing shown, no undo entry
    bool superseded = false;  // labels read from outside were adopted while it ran
    bool overtaken = false;   // ... and they belong to another labelling run: no undo entry
    std::vector<std::string> batches;  // the speaker-edit batches it saved
    bool savedUnreloaded = false;      // saved, but the labels could not be read again
    std::vector<Claim> claims;
    std::optional<ReviewWordEditUndo> wordEdit;      // what undoing its word edit needs
    std::optional<ReviewWordEdit> wordEditResult;    // the word edit it saved
    std::int64_t movesSeen = 0;  // the review's word moves when queued

    // The outcome once finished: a null pointer for success, else the error.
    std::optional<std::exception_ptr> result;
    // Called with the operation each time it is finished.
    std::function<void(ReviewOperation&)> onFinish;

    // Finishes the operation with `error` (null: success). A queued operation
    // becomes finished(ran: false), a running one finished(ran: true), a
    // finished one keeps its `ran`. The result replaces any earlier one,
    // `onFinish` is called, and then the waiters are resumed (returning or
    // throwing `error`); an operation finished again has none left to resume.
    void finish(std::exception_ptr error = nullptr);

    // Whether a waiter is suspended on the operation.
    bool isAwaited() const noexcept { return !waiters_.empty(); }

    // Awaits the operation from a task of the coroutine kit on the main
    // executor: returns when it succeeded, rethrows its error when it failed.
    // The waiter does not keep the operation alive: an operation dropped
    // unfinished resumes its waiters with CancellationError. One waiter is
    // expected (the command that queued it); several are each resumed once.
    static Task<void> wait(std::shared_ptr<ReviewOperation> operation);

private:
    ReviewOperation(Kind kind, std::int64_t basis, std::optional<std::string> runID,
                    std::vector<SpeakerEditAction> optimistic, std::vector<std::string> optimisticIDs);

    std::vector<Resolver<void>> waiters_;
};

}  // namespace auren
