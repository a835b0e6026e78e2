#pragma once

#include <functional>
#include <optional>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"

namespace auren {

// The progress of one language pass: the seconds of audio speech sessions
// took so far, over the seconds the pass will feed, reported in whole
// percent (at most 101 fractions, steps of 0.01, never going back). Frames
// may be counted on any thread; the report is made outside the count's lock,
// and never once `close` has returned (a session a time limit left behind
// may still be fed after its pass ended).
class LanguagePassProgress {
public:
    using Report = std::function<void(double fraction)>;

    // A total of 1e-9 s or less counts as 1e-9 s: any audio is then all of it.
    LanguagePassProgress(double totalSeconds, Report report);

    // Counts `seconds` more (nothing for a value that is not a finite
    // number of at least 0) and reports the fraction when its percent grew.
    void fed(double seconds);
    // Ends the reports; waits for one being made.
    void close();

    // The pure step: the fraction to report after adding `seconds` to `fed`
    // against `total`, none when the whole percent did not pass `lastPercent`
    // (which is moved on when it did).
    static std::optional<double> advance(double& fed, int& lastPercent, double total, double seconds);

    static constexpr double smallestTotal = 1e-9;
    // What the sum of frame durations may fall short of a whole percent by.
    static constexpr double percentTolerance = 1e-6;

private:
    const double total_;
    Mutex countMutex_;
    double fed_ AUREN_GUARDED_BY(countMutex_) = 0;
    int lastPercent_ AUREN_GUARDED_BY(countMutex_) = -1;

    Mutex reportMutex_;
    Report report_ AUREN_GUARDED_BY(reportMutex_);
    double lastReported_ AUREN_GUARDED_BY(reportMutex_) = -1;
    bool closed_ AUREN_GUARDED_BY(reportMutex_) = false;
};

}  // namespace auren
