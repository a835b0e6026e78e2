/*
 * Finds the quiet stretches in a span's audio and moves word times out of them. `pauses` compares
 * frame levels with a threshold drawn from the span's own loud frames, and `outsidePauses` fits
 * words and segments to the result. Both count seconds from the first sample, and the pauses must
 * be in time order, since the walk over them stops at the first one past the word.
 */
#include "AurenWhisper/WhisperWordPauses.hpp"

#include <algorithm>
#include <cmath>

namespace auren::WhisperWordPauses {

namespace {

// The fraction of the frames above the floor that are louder than the loud level.
constexpr double pausesLoudShare = 0.1;

double pausesAmplitude(double db) { return std::pow(10.0, db / 20.0); }

// The word's times moved out of the pauses, as outsidePauses says.
void pausesMove(WhisperTimedWord& word, const std::vector<Pause>& pauses) {
    float start = word.start;
    float end = word.end;
    for (const Pause& pause : pauses) {
        if (!(pause.end > start)) continue;
        if (!(pause.start < end)) break;
        // A word wholly inside a pause shrinks to no length at the nearer edge: 2.2 to 2.4 in a
        // pause from 2 to 3 becomes 2.
        if (pause.start <= start && pause.end >= end) {
            start = end = end - pause.start <= pause.end - end ? pause.start : pause.end;
            break;
        }
        if (pause.start <= start) {
            start = pause.end;
            continue;
        }
        // A pause within the word leaves the longer side, the first on a tie: word 1 to 2 with
        // pause 1.2 to 1.5 becomes 1.5 to 2, and later pauses may trim it further.
        if (pause.end >= end || pause.start - start >= end - pause.end) {
            end = pause.start;
            break;
        }
        start = pause.end;
    }
    word.start = start;
    word.end = end;
}

}  // namespace

std::vector<Pause> pauses(std::span<const float> samples) {
    std::vector<double> levels;
    levels.reserve(samples.size() / frameSamples + 1);
    for (std::size_t from = 0; from < samples.size(); from += frameSamples) {
        // The last frame may be short and is averaged over its own samples.
        const std::size_t count = std::min(frameSamples, samples.size() - from);
        double sum = 0;
        for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
        levels.push_back(std::sqrt(sum / static_cast<double>(count)));
    }
    const double floor = pausesAmplitude(floorDB);
    std::vector<double> audible;
    for (const double level : levels)
        if (level > floor) audible.push_back(level);
    double quiet = floor;
    if (!audible.empty()) {
        // With 101 audible frames this is index 90, leaving ten at or above it.
        const auto loudIndex = static_cast<std::size_t>(static_cast<double>(audible.size() - 1) * (1.0 - pausesLoudShare));
        std::nth_element(audible.begin(), audible.begin() + static_cast<std::ptrdiff_t>(loudIndex), audible.end());
        quiet = std::max(floor, audible[loudIndex] * pausesAmplitude(-quietBelowLoudDB));
    }
    std::vector<Pause> found;
    const auto seconds = [](std::size_t sample) { return static_cast<float>(sample) / sampleRate; };
    std::size_t frame = 0;
    while (frame < levels.size()) {
        if (!(levels[frame] < quiet)) {
            ++frame;
            continue;
        }
        std::size_t last = frame;
        while (last < levels.size() && levels[last] < quiet) ++last;
        const std::size_t from = frame * frameSamples;
        // Capped so that a short last frame does not carry the pause past the audio.
        const std::size_t to = std::min(last * frameSamples, samples.size());
        if (seconds(to - from) >= shortestPauseSeconds) found.push_back({seconds(from), seconds(to)});
        frame = last;
    }
    return found;
}

WhisperResults outsidePauses(WhisperResults results, const std::vector<Pause>& pauses) {
    for (WhisperSegment& segment : results) {
        bool timed = false;
        float start = 0;
        float end = 0;
        for (WhisperTimedWord& word : segment.words) {
            // Words without usable times stay untouched and do not count towards the segment's
            // bounds.
            if (!std::isfinite(word.start) || !std::isfinite(word.end) || word.end < word.start) continue;
            pausesMove(word, pauses);
            start = timed ? std::min(start, word.start) : word.start;
            end = timed ? std::max(end, word.end) : word.end;
            timed = true;
        }
        if (!timed) continue;
        segment.start = start;
        segment.end = end;
    }
    return results;
}

}  // namespace auren::WhisperWordPauses
