/*
 * Maps positions in the decoder's sample stream to session seconds through a list of anchors.
 * Appending adds an anchor where time jumps, and lookups count on from the last anchor at or
 * before the position.
 */
#include "AurenSpeech/Pocketsphinx/DecoderTimeline.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

DecoderTimeline::DecoderTimeline(double sampleRate) : sampleRate_(sampleRate) {}

void DecoderTimeline::append(double startTime, std::int64_t count) {
    if (count <= 0) return;
    // Half a sample absorbs rounding in start times. The negated test also anchors a NaN start.
    if (anchors_.empty() || !(std::fabs(startTime - time(position_)) <= 0.5 / sampleRate_))
        anchors_.push_back({position_, startTime});
    position_ += count;
}

double DecoderTimeline::time(std::int64_t sample) const {
    if (anchors_.empty()) return static_cast<double>(sample) / sampleRate_;
    auto after = std::upper_bound(anchors_.begin(), anchors_.end(), sample,
                                  [](std::int64_t value, const Anchor& anchor) { return value < anchor.sample; });
    const Anchor& anchor = after == anchors_.begin() ? anchors_.front() : *std::prev(after);
    return anchor.time + static_cast<double>(sample - anchor.sample) / sampleRate_;
}

void DecoderTimeline::forgetBefore(std::int64_t sample) {
    auto after = std::upper_bound(anchors_.begin(), anchors_.end(), sample,
                                  [](std::int64_t value, const Anchor& anchor) { return value < anchor.sample; });
    if (after == anchors_.begin()) return;
    // The anchor covering `sample` stays: with anchors at 0, 1600 and 4800, forgetting before 3200
    // drops only the first.
    anchors_.erase(anchors_.begin(), std::prev(after));
}

}  // namespace auren
