#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/PostProcessing/PostProcessingStage.hpp"
#include "AurenCore/PostProcessing/StageOutcome.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/ProcessingJournal.hpp"

namespace auren {

// Collects the outcomes of one post-processing run's stages, in the order
// they end, and puts the whole list into the run's record at each new one
// (written at once, never throttled). Carries the boot clock the stages time
// themselves on. Used by one task at a time.
class StageRecorder {
public:
    using Clock = std::function<BootClock::time_point()>;

    // `clock`: the boot clock of the run's environment.
    explicit StageRecorder(std::shared_ptr<ProcessingJournal> journal, Clock clock = BootClock::now);

    ProcessingJournal& journal() const noexcept { return *journal_; }
    const std::vector<StageOutcome>& outcomes() const noexcept { return outcomes_; }
    BootClock::time_point now() const { return clock_(); }

    // The seconds from `start` to now on the recorder's clock.
    double secondsSince(BootClock::time_point start) const;

    void append(const StageOutcome& outcome);
    // One skipped outcome of 0 seconds with `message` for each stage, in order.
    void skip(const std::vector<PostProcessingStage>& stages, const std::string& message);

private:
    std::shared_ptr<ProcessingJournal> journal_;
    Clock clock_;
    std::vector<StageOutcome> outcomes_;
};

}  // namespace auren
