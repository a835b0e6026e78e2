/*
 * Holds the epoch, run ID and task of a voice pass, plus the embeddings and match key beside it.
 */
#include "AurenMeeting/Review/ReviewVoices.hpp"

#include <utility>

namespace auren {

void ReviewVoices::starting(std::int64_t epoch, std::string runID) {
    epoch_ = epoch;
    runID_ = std::move(runID);
}

void ReviewVoices::passEnded() {
    task_.reset();
    matchKey_.reset();
}

// The cache needs the epoch from starting, so epoch_ is zeroed only after finish.
bool ReviewVoices::stopPass(MeetingVoiceCache& cache) {
    if (!task_) return false;
    task_->cancel();
    task_.reset();
    cache.finish(epoch_);
    epoch_ = 0;
    return true;
}

void ReviewVoices::forget() {
    embeddings_.clear();
    matchKey_.reset();
    runID_.reset();
}

}  // namespace auren
