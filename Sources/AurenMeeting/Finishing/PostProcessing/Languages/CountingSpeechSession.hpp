#pragma once

#include <functional>
#include <memory>
#include <stop_token>
#include <vector>

#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"

namespace auren {

// A speech session that tells how much audio it was given: every frame goes
// to the wrapped session and, once that session took it, its duration in
// seconds goes to `fed`. Finishing and cancelling pass through unchanged.
// `fed` may be called from any thread the appends run on.
class CountingSpeechSession final : public LiveSpeechSession {
public:
    using Fed = std::function<void(double seconds)>;

    CountingSpeechSession(std::shared_ptr<LiveSpeechSession> base, Fed fed);

    const std::shared_ptr<LiveSpeechSession>& base() const noexcept { return base_; }

    // An append the wrapped session refuses passes its error on and counts nothing.
    void append(const PCMFrame& frame, std::stop_token token = {}) override;
    std::vector<TranscriptSegment> finish(std::stop_token token = {}) override;
    void cancel() noexcept override;

private:
    std::shared_ptr<LiveSpeechSession> base_;
    Fed fed_;
};

}  // namespace auren
