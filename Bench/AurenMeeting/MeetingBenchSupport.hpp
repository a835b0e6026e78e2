#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <vector>

#include "AurenMeeting/LiveTranscript/LiveSpeechSession.hpp"

namespace auren::bench {

// A speech session that takes every frame at once and finishes with nothing:
// what remains is the cost of our own feeding.
class InstantSession final : public LiveSpeechSession {
public:
    void append(const PCMFrame& frame, std::stop_token) override {
        frames.fetch_add(1, std::memory_order_relaxed);
        samples.fetch_add(frame.samples().size(), std::memory_order_relaxed);
    }
    std::vector<TranscriptSegment> finish(std::stop_token) override { return {}; }
    void cancel() noexcept override {}

    std::atomic<std::size_t> frames{0};
    std::atomic<std::size_t> samples{0};
};

inline LiveSpeechFactory instantFactory() {
    return [](const std::string&, SpeechBackend, const std::vector<std::string>&, TranscriptUpdateHandler,
              std::stop_token) -> std::shared_ptr<LiveSpeechSession> { return std::make_shared<InstantSession>(); };
}

}  // namespace auren::bench
