/*
 * Decorates a speech session, forwarding its calls and reporting appended audio to a callback.
 */
#include "AurenMeeting/Finishing/PostProcessing/Languages/CountingSpeechSession.hpp"

#include <utility>

namespace auren {

CountingSpeechSession::CountingSpeechSession(std::shared_ptr<LiveSpeechSession> base, Fed fed)
    : base_(std::move(base)), fed_(std::move(fed)) {}

void CountingSpeechSession::append(const PCMFrame& frame, std::stop_token token) {
    base_->append(frame, std::move(token));
    // Reached only if the append above did not throw; an empty callback is skipped because calling
    // it would throw.
    if (fed_) fed_(frame.duration());
}

std::vector<TranscriptSegment> CountingSpeechSession::finish(std::stop_token token) {
    return base_->finish(std::move(token));
}

void CountingSpeechSession::cancel() noexcept { base_->cancel(); }

}  // namespace auren
