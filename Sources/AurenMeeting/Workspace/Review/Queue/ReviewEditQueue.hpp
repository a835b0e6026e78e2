#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/Queue/ReviewOperation.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewPause.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"

namespace auren {

// A review's edit queue and the records kept along it: the operations queued
// and running, those saved but not yet reread, the versions of the labels
// adopted, the ids the saves gave the optimistic edits, the runs and
// revisions the review itself published, the word moves saved, the
// maintenance holds and whether the review closed. On the review's main
// executor; what it shows and runs is the session's and its engine's.
//
// The review's steps go through the named operations; the containers are
// also reachable as they are, for the engine that drains the queue and for
// tests setting a review up.
class ReviewEditQueue {
public:
    using Operations = std::vector<std::shared_ptr<ReviewOperation>>;
    using IDMap = std::map<std::string, std::string>;
    using Owners = std::map<std::string, std::weak_ptr<ReviewOperation>>;

    // ---- The operations -------------------------------------------------

    // Queued and running, in order.
    const Operations& operations() const noexcept { return queue_; }
    Operations& operations() noexcept { return queue_; }
    // Puts an operation at the end.
    void enqueue(std::shared_ptr<ReviewOperation> operation);
    // Takes an operation out; the others keep their order.
    void remove(const std::shared_ptr<ReviewOperation>& operation);

    // Whether the drain loop is active.
    bool draining() const noexcept { return draining_; }
    // Marks the drain loop active; true when it was not, so that the caller
    // starts it.
    bool startDraining();
    // The drain loop ended: none of the operations could run.
    void drained() { draining_ = false; }

    // Saved, not yet in the snapshot, in the order saved.
    const Operations& unreloaded() const noexcept { return unreloaded_; }
    Operations& unreloaded() noexcept { return unreloaded_; }
    // An operation saved whose labels are still to be reread.
    void markUnreloaded(std::shared_ptr<ReviewOperation> operation);
    // The operations saved but unread, leaving none.
    Operations takeUnreloaded();

    // ---- The versions of the labels --------------------------------------

    // The rereads adopted: each new operation's basis.
    std::int64_t savedVersion() const noexcept { return savedVersion_; }
    // The saved version when labels changed outside were last adopted.
    std::int64_t externalVersion() const noexcept { return externalVersion_; }
    // One more reread adopted.
    void adoptReread() { ++savedVersion_; }
    // The labels adopted now were changed outside the review.
    void adoptOutsideLabels() { externalVersion_ = savedVersion_; }
    void setSavedVersion(std::int64_t version) { savedVersion_ = version; }
    void setExternalVersion(std::int64_t version) { externalVersion_ = version; }

    // ---- The ids and runs the saves gave ---------------------------------

    // Optimistic split id -> saved edit id.
    const IDMap& editIDMap() const noexcept { return editIDMap_; }
    IDMap& editIDMap() noexcept { return editIDMap_; }
    void mapEditID(const std::string& optimisticID, std::string savedID);
    // Records the split ids of `lines`, the batch `op` saved: for an edit
    // operation whose batch has as many lines as it showed actions, each
    // optimistic split's id is mapped to its saved line's.
    void recordSplits(const ReviewOperation& op, const std::vector<SpeakerEdit>& lines);
    // Forgets every mapped split id (the head changed).
    void clearEditIDs() { editIDMap_.clear(); }

    // Revision id -> the copy an undo published.
    const IDMap& restoredCopies() const noexcept { return restoredCopies_; }
    IDMap& restoredCopies() noexcept { return restoredCopies_; }
    void noteRestoredCopy(const std::string& revision, std::string copy);

    // Run id -> the run whose turn ids it kept.
    const IDMap& turnKeepingRuns() const noexcept { return turnKeepingRuns_; }
    IDMap& turnKeepingRuns() noexcept { return turnKeepingRuns_; }
    void noteTurnKeepingRun(const std::string& runID, std::string keptFrom);

    // Optimistic edit id -> its operation, as the shown projection was last
    // rebuilt.
    const Owners& optimisticOwner() const noexcept { return optimisticOwner_; }
    Owners& optimisticOwner() noexcept { return optimisticOwner_; }
    void setOptimisticOwners(Owners owners) { optimisticOwner_ = std::move(owners); }

    // ---- The words saved -------------------------------------------------

    // One per saved word change, oldest first.
    const std::vector<ReviewWordMove>& wordMoves() const noexcept { return wordMoves_; }
    std::vector<ReviewWordMove>& wordMoves() noexcept { return wordMoves_; }
    void noteWordMove(ReviewWordMove move) { wordMoves_.push_back(std::move(move)); }
    // The entries of wordMoves the snapshot contains.
    const std::int64_t& movesRead() const noexcept { return movesRead_; }
    void setMovesRead(std::int64_t moves) { movesRead_ = moves; }
    // The rereads that brought a revision not this review's own.
    const std::int64_t& wordsEpoch() const noexcept { return wordsEpoch_; }
    void setWordsEpoch(std::int64_t epoch) { wordsEpoch_ = epoch; }
    // The revisions this review published.
    const std::set<std::string>& ownTranscripts() const noexcept { return ownTranscripts_; }
    std::set<std::string>& ownTranscripts() noexcept { return ownTranscripts_; }
    void noteOwnTranscript(std::string transcriptID) { ownTranscripts_.insert(std::move(transcriptID)); }
    // The words of `transcriptID` were read: every word move saved so far is
    // in them, and a revision not this review's own starts a new epoch.
    void adoptWords(const std::string& transcriptID);

    // ---- Holds and closing -----------------------------------------------

    // The maintenance holds in force, newest last.
    const std::vector<ReviewPause>& pauses() const noexcept { return pauses_; }
    std::vector<ReviewPause>& pauses() noexcept { return pauses_; }
    // Whether `hold` is in force.
    bool holds(const ReviewMaintenance::Hold& hold) const;
    void addPause(ReviewPause pause) { pauses_.push_back(std::move(pause)); }
    // Ends every pause of `hold`.
    void endPauses(const ReviewMaintenance::Hold& hold);

    // Whether the review closed; never cleared in use.
    const bool& closed() const noexcept { return closed_; }
    void close() { closed_ = true; }
    void setClosed(bool closed) { closed_ = closed; }

private:
    Operations queue_;
    bool draining_ = false;
    Operations unreloaded_;
    std::int64_t savedVersion_ = 0;
    std::int64_t externalVersion_ = 0;
    IDMap editIDMap_;
    IDMap restoredCopies_;
    IDMap turnKeepingRuns_;
    std::vector<ReviewWordMove> wordMoves_;
    std::int64_t movesRead_ = 0;
    std::int64_t wordsEpoch_ = 0;
    std::set<std::string> ownTranscripts_;
    Owners optimisticOwner_;
    bool closed_ = false;
    std::vector<ReviewPause> pauses_;
};

}  // namespace auren
