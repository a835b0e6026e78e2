/*
 * Updates the queue's records in small steps that neither run an operation nor resume a waiter.
 * The maps keep the latest value given for a key. Whether adoptWords starts a new epoch depends on
 * the ids noteOwnTranscript stored earlier, so a revision of the review's own has to be noted
 * before its words are adopted.
 */
#include "AurenMeeting/Workspace/Review/Queue/ReviewEditQueue.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"

namespace auren {

void ReviewEditQueue::enqueue(std::shared_ptr<ReviewOperation> operation) {
    queue_.push_back(std::move(operation));
}

void ReviewEditQueue::remove(const std::shared_ptr<ReviewOperation>& operation) {
    // Compares pointers, so an equal-looking operation stays; one that is not queued changes
    // nothing.
    std::erase(queue_, operation);
}

bool ReviewEditQueue::startDraining() {
    if (draining_) return false;
    draining_ = true;
    return true;
}

void ReviewEditQueue::markUnreloaded(std::shared_ptr<ReviewOperation> operation) {
    unreloaded_.push_back(std::move(operation));
}

ReviewEditQueue::Operations ReviewEditQueue::takeUnreloaded() {
    // The member is empty before the caller sees the list, so operations marked from then on land
    // in a fresh one.
    return std::exchange(unreloaded_, {});
}

void ReviewEditQueue::mapEditID(const std::string& optimisticID, std::string savedID) {
    editIDMap_[optimisticID] = std::move(savedID);
}

void ReviewEditQueue::recordSplits(const ReviewOperation& op, const std::vector<SpeakerEdit>& lines) {
    if (!std::holds_alternative<ReviewOperation::Edit>(op.kind)) return;
    for (auto& [optimisticID, savedID] : ReviewSaveRules::savedSplits(op.optimistic, op.optimisticIDs, lines)) {
        editIDMap_[optimisticID] = std::move(savedID);
    }
}

void ReviewEditQueue::noteRestoredCopy(const std::string& revision, std::string copy) {
    restoredCopies_[revision] = std::move(copy);
}

void ReviewEditQueue::noteTurnKeepingRun(const std::string& runID, std::string keptFrom) {
    turnKeepingRuns_[runID] = std::move(keptFrom);
}

void ReviewEditQueue::adoptWords(const std::string& transcriptID) {
    // With 3 moves saved this becomes 3; a move noted later gets index 3 and counts as unread.
    movesRead_ = static_cast<std::int64_t>(wordMoves_.size());
    if (!ownTranscripts_.contains(transcriptID)) ++wordsEpoch_;
}

bool ReviewEditQueue::holds(const ReviewMaintenance::Hold& hold) const {
    return std::any_of(pauses_.begin(), pauses_.end(), [&](const ReviewPause& pause) { return pause.hold == hold; });
}

void ReviewEditQueue::endPauses(const ReviewMaintenance::Hold& hold) {
    std::erase_if(pauses_, [&](const ReviewPause& pause) { return pause.hold == hold; });
}

}  // namespace auren
