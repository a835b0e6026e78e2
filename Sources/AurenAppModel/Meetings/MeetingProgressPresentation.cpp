/*
 * Turns one progress report into display values in the constructor; `percent` later works from the
 * stored fraction alone.
 */
#include "AurenAppModel/Meetings/MeetingProgressPresentation.hpp"

#include <algorithm>
#include <cmath>

namespace auren {

static std::string meetingProgressWork(const PostProcessingStage& stage) {
    using S = PostProcessingStage;
    if (stage == S::transcript || stage == S::languages || stage == S::deepTranscription) return "Transcribing";
    if (stage == S::diarize || stage == S::align || stage == S::recognize) return "Identifying speakers";
    if (stage == S::echo) return "Removing echo";
    if (stage == S::render) return "Preparing audio";
    return "Processing";
}

MeetingProgressPresentation::MeetingProgressPresentation(const PostProcessingProgress& progress)
    : title(meetingProgressWork(progress.stage)) {
    // Deep transcription gets no suffix even when a track is set, and a track other than these two
    // leaves the title as it is.
    if (progress.stage != PostProcessingStage::deepTranscription && progress.track) {
        if (*progress.track == "mic") title += " (microphone)";
        if (*progress.track == "system") title += " (computer audio)";
    }
    // The finite test is needed because clamping would let NaN through.
    if (progress.fraction && std::isfinite(*progress.fraction)) fraction = std::clamp(*progress.fraction, 0.0, 1.0);
}

std::optional<int> MeetingProgressPresentation::percent() const {
    if (!fraction) return std::nullopt;
    // Rounding down keeps unfinished work from showing as complete: 0.999 gives 99.
    return static_cast<int>(std::floor(*fraction * 100));
}

}  // namespace auren
