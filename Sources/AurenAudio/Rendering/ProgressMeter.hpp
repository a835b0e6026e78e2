#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace auren {

// Turns source frames read into whole-percent progress calls: only
// increasing values, at most 101 of them. Nothing without a callback or
// without frames to read.
class ProgressMeter {
public:
    ProgressMeter(std::int64_t total, std::function<void(double)> report)
        : total_(total), report_(std::move(report)) {}

    void add(std::int64_t frames) {
        if (!report_ || total_ <= 0) return;
        done_ += frames;
        std::int64_t percent = 100;
        if (done_ < total_) {
            percent = done_ <= std::numeric_limits<std::int64_t>::max() / 100
                          ? done_ * 100 / total_
                          : static_cast<std::int64_t>(static_cast<long double>(done_) * 100 / total_);
        }
        if (percent > lastPercent_) {
            lastPercent_ = percent;
            report_(static_cast<double>(percent) / 100);
        }
    }

private:
    std::int64_t total_;
    std::function<void(double)> report_;
    std::int64_t done_ = 0;
    std::int64_t lastPercent_ = -1;
};

}  // namespace auren
