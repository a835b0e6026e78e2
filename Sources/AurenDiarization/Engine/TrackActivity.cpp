/*
 * Lays the local speaker activity of overlapping windows onto one frame grid for the track, then
 * decides which speakers are on at each frame. combine sizes the grid from the furthest window
 * end, adds the windows up in double sums and divides by the coverage. active takes that result
 * and ranks the speakers frame by frame, so combine has to run first. Values lie frame after
 * frame, at index frame * speakers + speaker, and nothing is kept between calls.
 */
#include "AurenDiarization/Engine/TrackActivity.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "AurenCore/Base/AurenError.hpp"

namespace auren {

std::int64_t TrackActivity::frameOffset(std::int64_t windowStart, std::int64_t step) {
    // Adding half a step before the integer division rounds to the nearest frame: with a step of
    // 100, start 249 gives 2 and 250 gives 3. This holds for starts of 0 or more, since division
    // truncates towards zero; combine refuses negative starts before it calls this.
    return (windowStart + step / 2) / step;
}

TrackActivity::Combined TrackActivity::combine(const std::vector<TrackSegmentation::Window>& windows,
                                               const std::vector<std::vector<int>>& labels, std::size_t speakers,
                                               std::int64_t step) {
    if (step < 1 || labels.size() != windows.size()) {
        throw AurenError::invalidInput("The speaker activity does not fit its windows.");
    }
    Combined combined;
    combined.speakers = speakers;
    for (const auto& window : windows) {
        if (window.start < 0) throw AurenError::invalidInput("A segmentation window starts before the track.");
        combined.frames = std::max(combined.frames, frameOffset(window.start, step) + window.activity.frames);
    }
    const auto frames = static_cast<std::size_t>(combined.frames);
    std::vector<double> sums(frames * speakers, 0.0);
    std::vector<double> counts(frames, 0.0);
    combined.coverage.assign(frames, 0);
    for (std::size_t w = 0; w < windows.size(); ++w) {
        const auto& activity = windows[w].activity;
        const auto width = static_cast<std::size_t>(activity.width);
        if (!labels[w].empty() && labels[w].size() != width) {
            throw AurenError::invalidInput("The speaker activity does not fit its windows.");
        }
        for (const int label : labels[w]) {
            if (label != unassigned && (label < 0 || static_cast<std::size_t>(label) >= speakers)) {
                throw AurenError::invalidInput("A local speaker went to a speaker that does not exist.");
            }
        }
        const auto offset = static_cast<std::size_t>(frameOffset(windows[w].start, step));
        for (std::size_t i = 0; i < static_cast<std::size_t>(activity.frames); ++i) {
            const auto frame = offset + i;
            ++combined.coverage[frame];
            for (std::size_t s = 0; s < width; ++s) {
                const float value = activity.values[i * width + s];
                // Counted before the label is looked at, so local speakers left unassigned still
                // raise the number heard at once.
                counts[frame] += value;
                if (!labels[w].empty() && labels[w][s] != unassigned) {
                    // Two local speakers of one window with the same label both add here, so a
                    // mean activity can exceed 1.
                    sums[frame * speakers + static_cast<std::size_t>(labels[w][s])] += value;
                }
            }
        }
    }
    combined.activity.assign(frames * speakers, 0.0f);
    combined.count.assign(frames, 0);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        const int covered = combined.coverage[frame];
        // Frames in a gap between windows keep activity 0 and count 0, and the divisions below
        // never see a zero coverage.
        if (covered == 0) continue;
        for (std::size_t k = 0; k < speakers; ++k) {
            combined.activity[frame * speakers + k] = static_cast<float>(sums[frame * speakers + k] / covered);
        }
        // Three windows hearing 1, 2 and 2 speakers give 5 / 3, rounded to 2; halves round away
        // from zero, so 1.5 also gives 2.
        combined.count[frame] = static_cast<int>(std::lround(counts[frame] / covered));
    }
    return combined;
}

std::vector<std::vector<bool>> TrackActivity::active(const Combined& combined, bool exclusive) {
    const auto frames = static_cast<std::size_t>(combined.frames);
    std::vector<std::vector<bool>> result(combined.speakers, std::vector<bool>(frames, false));
    std::vector<std::size_t> order(combined.speakers);
    for (std::size_t frame = 0; frame < frames; ++frame) {
        auto wanted = static_cast<std::size_t>(std::max(0, combined.count[frame]));
        if (exclusive) wanted = std::min<std::size_t>(wanted, 1);
        if (wanted == 0) continue;
        // The order left by the previous frame must be reset, as the stable sort settles ties by
        // the order it starts from.
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return combined.activity[frame * combined.speakers + a] > combined.activity[frame * combined.speakers + b];
        });
        for (std::size_t rank = 0; rank < std::min(wanted, order.size()); ++rank) {
            // The count may exceed the speakers with any activity here, for example through
            // unassigned local speakers; those at 0 stay off, so fewer than wanted can be set.
            if (combined.activity[frame * combined.speakers + order[rank]] > 0) result[order[rank]][frame] = true;
        }
    }
    return result;
}

}  // namespace auren
