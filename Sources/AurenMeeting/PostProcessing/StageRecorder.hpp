#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenMeeting/PostProcessing/ProcessingJournal.hpp"

namespace auren {

// Collects the outcomes of one post-processing run's stages, in the order
// they end, and puts the whole list into the run's record at each new one
// (written at once, never throttled). Carries the monotonic clock the stages
// time themselves on. Used by one task at a time.
class StageRecorder {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    explicit StageRecorder(std::shared_ptr<ProcessingJournal> journal,
                           Clock clock = [] { return std::chrono::steady_clock::now(); });

    ProcessingJournal& journal() const noexcept { return *journal_; }
    const std::vector<StageOutcome>& outcomes() const noexcept { return outcomes_; }
    std::chrono::steady_clock::time_point now() const { return clock_(); }

    // The seconds from `start` to now on the recorder's clock.
    double secondsSince(std::chrono::steady_clock::time_point start) const;

    void append(const StageOutcome& outcome);
    // One skipped outcome of 0 seconds with `message` for each stage, in order.
    void skip(const std::vector<PostProcessingStage>& stages, const std::string& message);

private:
    std::shared_ptr<ProcessingJournal> journal_;
    Clock clock_;
    std::vector<StageOutcome> outcomes_;
};

}  // namespace auren
