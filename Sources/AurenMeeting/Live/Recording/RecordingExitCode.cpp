/*
 * Turns a recording's outcome into an exit code through checks in order of precedence: a diskLow
 * stop with one transcript error gives 1, not 3, because the errors are looked at first.
 */
#include "AurenMeeting/Live/Recording/RecordingExitCode.hpp"

namespace auren {

std::int32_t recordingExitCode(const RecordingOutcome& outcome) {
    if (!outcome.transcriptErrors.empty()) return 1;
    if (outcome.stopReason == StopReason::captureFailed) return 1;
    if (outcome.stopReason == StopReason::diskLow || outcome.stopReason == StopReason::sleepTimeout ||
        outcome.stopReason == StopReason::pauseTimeout) {
        return 3;
    }
    if (!outcome.postProcessing) return 0;
    const auto& state = outcome.postProcessing->state;
    if (state == PostProcessingState::failed || state == PostProcessingState::partial) return 3;
    return 0;
}

}  // namespace auren
