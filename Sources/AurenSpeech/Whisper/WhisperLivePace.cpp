#include "AurenSpeech/Whisper/WhisperLivePace.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

WhisperLivePace::WhisperLivePace(double stepSeconds, double longestSeconds, double sampleRate)
    : shortest_(stepSeconds),
      longest_(std::max(stepSeconds, longestSeconds)),
      sampleRate_(sampleRate),
      step_(stepSeconds) {}

std::int64_t WhisperLivePace::nextEnd(std::int64_t decodedThrough) const {
    const std::int64_t step = std::max<std::int64_t>(1, std::llround(step_ * sampleRate_));
    if (behind_ - step_ <= behindSeconds) return decodedThrough + step;
    // Never more new audio than the longest step, which the window holds.
    const double waiting = std::min(behind_, longest_);
    const auto steps = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(waiting / step_)));
    return decodedThrough + steps * step;
}

void WhisperLivePace::decoded(std::int64_t end, double seconds) {
    const double taken = static_cast<double>(end - lastEnd_) / sampleRate_;
    lastEnd_ = end;
    seconds = std::max(0.0, seconds);
    // What waited past this window's end when its decode began, and what
    // arrived while it ran.
    behind_ = std::max(0.0, behind_ - taken) + seconds;
    recent_.push_back(seconds);
    if (recent_.size() > recentDecodes) recent_.pop_front();
    const double quickest = *std::min_element(recent_.begin(), recent_.end());
    step_ = std::clamp(quickest, shortest_, longest_);
}

}  // namespace auren
