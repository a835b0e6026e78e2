#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"

namespace auren {

class ReviewSession;

// A review reading its labels again after a save and taking them in: the
// read itself, the body of the queue's reload operation, the adoption of
// what was read with the journal's batches claimed for the operations that
// saved them, and the read-only hold when the labels do not reread. Keeps
// no state of its own (what it changes is the session's state, edit queue,
// undo stack, caches and voices): made by its review and reached through it
// (ReviewSession::labelRereads). On the review's main executor.
class ReviewLabelRereads {
public:
    using Operation = ReviewOperation;

    explicit ReviewLabelRereads(ReviewSession& session) : session_(session) {}
    ReviewLabelRereads(const ReviewLabelRereads&) = delete;
    ReviewLabelRereads& operator=(const ReviewLabelRereads&) = delete;

    // ---- Taking in labels read again (ReviewLabelRereads.cpp) ------------

    // Takes in `fresh`, the session read again after `op` (none for a
    // reload) saved the batch `matching` recognises; `external` when the
    // caller knows the labels changed outside the review. Refused (false,
    // an error line, nothing changed) while a speaker head is owed and the
    // reread labels are not on the current transcript. Otherwise: the
    // journal's new batches are claimed for the unreloaded operations (which
    // are settled, with their split ids and, when the head stayed, their
    // undo entries) and for `matching` (its batch is the op's, its splits
    // recorded); a changed head (not one recorded in turnKeepingRuns as
    // keeping the turns), an outside change or lines of another writer count
    // as labels changed elsewhere, which supersedes the running operation
    // (overtakes it too on a changed head), logs a line and refuses queued
    // stale changes; turn voices move along a run that kept the turns; the
    // snapshot, saved projection and word state are replaced, undo entries
    // dropped on a changed head (word edits' on a changed transcript),
    // savedVersion grows and the review is editable again. True when
    // `matching` claimed a batch.
    struct Adoption {
        SpeakerSessionSnapshot fresh;
        std::shared_ptr<Operation> op{};
        std::optional<Operation::Claim> matching{};
        bool external = false;
    };
    bool adopt(Adoption adoption);

    // The labels could not be read again after a save: with `matching`,
    // the running operation (the queue's first, when running) is marked as
    // saved but unread and keeps `matching` among its claims for a later
    // reread to find its batch; reloadProblem becomes `problem`, a space and
    // ReviewSession::rereadSuffix (read-only until a reread is adopted);
    // then onChange and an error line.
    void holdUnreread(std::optional<Operation::Claim> matching, std::string problem);

    // ---- Reading the labels again (ReviewLabelRereadsLoading.cpp) --------

    // Reads the session again (load, on the worker pool) and returns its
    // snapshot; with a people store, the people, their names, the remember
    // setting and the calibration are taken from the read too (without one
    // they are kept). What the read throws is thrown unchanged, with nothing
    // of the review changed.
    Task<SpeakerSessionSnapshot> loadSnapshot();

    // The body of the queue's reload operation: an owed head repaired first
    // (its failure kept as the problem), then the labels read again (the
    // read's error thrown). While the head is still owed and the labels read
    // are not on the current transcript, the review is held read-only with
    // "The words were changed, but their speaker labels could not be saved
    // (<the repair's error, or "the new speaker head is incomplete">); Reload
    // tries again."; otherwise they are adopted.
    Task<void> reloadLabels();

private:
    ReviewSession& session_;
};

}  // namespace auren
