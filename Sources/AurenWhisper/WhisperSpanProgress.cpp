/*
 * Turns counts of planned and decoded samples into a rising progress value. Both public calls
 * update their count under the mutex and end in the same private step, which works out the share
 * and reports it if it is new.
 */
#include "AurenWhisper/WhisperSpanProgress.hpp"

#include <algorithm>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

WhisperSpanProgress::WhisperSpanProgress(std::function<void(double)> report, std::int64_t trackSamples, double from,
                                         double to)
    : report_(std::move(report)), trackSamples_(trackSamples), from_(from), to_(to), told_(from) {}

void WhisperSpanProgress::planned(std::int64_t samples, bool complete) {
    MutexLock lock(mutex_);
    planned_ = std::max<std::int64_t>(0, samples);
    complete_ = complete;
    tell();
}

void WhisperSpanProgress::decoded(std::int64_t samples) {
    MutexLock lock(mutex_);
    decoded_ += std::max<std::int64_t>(0, samples);
    tell();
}

void WhisperSpanProgress::tell() {
    const std::int64_t whole = complete_ ? planned_ : std::max(planned_, trackSamples_);
    if (!report_ || whole <= 0 || decoded_ <= 0) return;
    const double share = std::min(1.0, static_cast<double>(decoded_) / static_cast<double>(whole));
    // With a range of 0.2 to 0.6, a quarter of the samples decoded gives 0.3.
    const double value = from_ + (to_ - from_) * share;
    if (value <= told_) return;
    told_ = value;
    // Called with the mutex still held, so values reach the callback in rising order.
    report_(value);
}

}  // namespace auren
