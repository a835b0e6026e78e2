/*
 * Turns the stored echo mask and the placed system audio into the microphone plan. micVolume()
 * loads the mask, joins its local speech to the gaps that uncovered() finds, and hands both to
 * ReviewMicVolume::keeping(). No state is kept between calls.
 */
#include "AurenMeeting/Workspace/Review/Playback/ReviewEchoMute.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"

namespace auren::ReviewEchoMute {

namespace {

const Log& reviewLog() {
    static const Log instance("review");
    return instance;
}

}  // namespace

std::optional<ReviewMicVolume> micVolume(const std::filesystem::path& session, const SessionManifest& manifest,
                                         double duration, const std::vector<Range>& systemPlaced,
                                         const SystemEnv& env) {
    std::optional<EchoMaskStore::Stored> stored;
    try {
        stored = EchoMaskStore::current(session, manifest, env);
    } catch (const std::exception& error) {
        // An unreadable mask costs the plan but not the playback: the error ends here and the
        // caller gets none.
        reviewLog().error("Session %{public}s: echo mask not used for playback: %{private}s", {manifest.id, error.what()});
        return std::nullopt;
    }
    if (!stored || !stored->mask) return std::nullopt;
    std::vector<AcousticEchoMask::Interval> keep = stored->mask->localSpeechIntervals();
    const std::vector<AcousticEchoMask::Interval> free = uncovered(systemPlaced, duration);
    keep.insert(keep.end(), free.begin(), free.end());
    // `keep` is unsorted at this point and its two sources may overlap; keeping() sorts and joins
    // them.
    return ReviewMicVolume::keeping(keep, duration, ReviewMicVolume::rampSeconds);
}

std::vector<AcousticEchoMask::Interval> uncovered(const std::vector<Range>& ranges, double duration) {
    if (!std::isfinite(duration) || !(duration > 0)) return {};
    // Sorted by start, one pass with a single `covered` mark is enough. With duration 10 and
    // ranges 2..4 and 3..6, the mark goes 0, 4, 6 and the result is 0..2 and 6..10.
    std::vector<Range> sorted = ranges;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Range& a, const Range& b) { return a.first < b.first; });
    std::vector<AcousticEchoMask::Interval> stretches;
    double covered = 0;
    for (const auto& [lower, upper] : sorted) {
        if (!std::isfinite(lower) || !std::isfinite(upper)) continue;
        if (covered < lower) stretches.push_back({covered, std::min(duration, lower)});
        // The maximum keeps a range nested in an earlier one from moving the mark back.
        covered = std::max(covered, upper);
        if (covered >= duration) break;
    }
    if (covered < duration) stretches.push_back({covered, duration});
    std::erase_if(stretches, [](const AcousticEchoMask::Interval& stretch) { return !(stretch.start < stretch.end); });
    return stretches;
}

}  // namespace auren::ReviewEchoMute
