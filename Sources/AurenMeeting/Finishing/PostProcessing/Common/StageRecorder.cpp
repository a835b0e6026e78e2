/*
 * Appends each stage outcome to a growing list and copies that list into the run's record through
 * the journal; skipped stages take the same path.
 */
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"

#include <chrono>
#include <utility>

namespace auren {

StageRecorder::StageRecorder(std::shared_ptr<ProcessingJournal> journal, Clock clock)
    : journal_(std::move(journal)), clock_(std::move(clock)) {}

double StageRecorder::secondsSince(BootClock::time_point start) const {
    return std::chrono::duration<double>(clock_() - start).count();
}

void StageRecorder::append(const StageOutcome& outcome) {
    outcomes_.push_back(outcome);
    journal_->update([&](PostProcessingRecord& record) { record.stages = outcomes_; });
}

void StageRecorder::skip(const std::vector<PostProcessingStage>& stages, const std::string& message) {
    // Each stage causes its own journal update, so three stages give three; an empty list gives
    // none.
    for (const PostProcessingStage& stage : stages) append(StageOutcome{stage, StageResult::skipped, message, 0});
}

}  // namespace auren
