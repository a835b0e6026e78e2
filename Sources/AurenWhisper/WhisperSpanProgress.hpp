#pragma once

#include <cstdint>
#include <functional>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// The progress of one pass of span decodes over a track, told span by
// span: the share of the planned spans' samples decoded so far, mapped onto
// `from`..`to`. While the plan may still grow the share is taken of the
// whole track (which holds every span), so a value never goes back when
// the plan is complete. Only a value above the last one told is reported.
// Safe to call from several threads; reports one at a time.
class WhisperSpanProgress {
public:
    WhisperSpanProgress(std::function<void(double)> report, std::int64_t trackSamples, double from, double to);

    // The spans planned so far hold `samples` samples; `complete`: they
    // are all the pass decodes.
    void planned(std::int64_t samples, bool complete);
    // A span of `samples` samples has been decoded.
    void decoded(std::int64_t samples);

private:
    void tell() AUREN_REQUIRES(mutex_);

    std::function<void(double)> report_;
    std::int64_t trackSamples_;
    double from_;
    double to_;
    Mutex mutex_;
    std::int64_t planned_ AUREN_GUARDED_BY(mutex_) = 0;
    bool complete_ AUREN_GUARDED_BY(mutex_) = false;
    std::int64_t decoded_ AUREN_GUARDED_BY(mutex_) = 0;
    double told_ AUREN_GUARDED_BY(mutex_);
};

}  // namespace auren
