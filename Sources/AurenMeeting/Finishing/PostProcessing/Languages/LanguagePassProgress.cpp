#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePassProgress.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"

namespace auren {

LanguagePassProgress::LanguagePassProgress(double totalSeconds, Report report)
    : total_(std::isfinite(totalSeconds) ? std::max(totalSeconds, smallestTotal) : smallestTotal),
      report_(std::move(report)) {}

std::optional<double> LanguagePassProgress::advance(double& fed, int& lastPercent, double total, double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return std::nullopt;
    fed += seconds;
    const double share = std::min(fed / total, 1.0);
    if (!std::isfinite(share)) return std::nullopt;
    // Frame durations summed over a long pass come out a hair short of the
    // total (4096-frame blocks of 48 kHz over ten minutes: 599.99999999995 s);
    // a millionth of a percent keeps such a pass from ending at 0.99.
    const int percent = static_cast<int>(std::min(share * 100 + percentTolerance, 100.0));
    if (percent <= lastPercent) return std::nullopt;
    lastPercent = percent;
    return percent / 100.0;
}

void LanguagePassProgress::fed(double seconds) {
    std::optional<double> fraction;
    {
        MutexLock lock(countMutex_);
        fraction = advance(fed_, lastPercent_, total_, seconds);
    }
    if (!fraction) return;
    MutexLock lock(reportMutex_);
    // Two threads may leave the count in one order and get here in the other.
    if (closed_ || *fraction <= lastReported_ || !report_) return;
    lastReported_ = *fraction;
    report_(*fraction);
}

void LanguagePassProgress::close() {
    MutexLock lock(reportMutex_);
    closed_ = true;
}

}  // namespace auren
