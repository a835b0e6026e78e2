/*
 * Picks the pause before a part and turns seconds into whole sample frames.
 */
#include "AurenSynthesis/AudioBook/ReadingAudioFormat.hpp"

#include <cmath>

namespace auren::ReadingAudioFormat {

double silenceBefore(std::int64_t part, bool startsSection, double partGap, double chapterGap) {
    if (part == 0) return 0;
    return startsSection ? chapterGap : partGap;
}

std::int64_t silenceFrames(double seconds, double rate) {
    // 0.5 s at 11025 Hz is 5512.5 frames, so 5513.
    return static_cast<std::int64_t>(std::llround(seconds * rate));
}

}  // namespace auren::ReadingAudioFormat
