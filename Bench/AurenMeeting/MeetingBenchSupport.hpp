#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Transcript/Transcript.hpp"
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

// The two-hour transcript the word benches share: 2,000 segments of ten
// timed words on track "mic".
namespace twoHour {

inline constexpr int segments = 2000;
inline constexpr int wordsPerSegment = 10;
inline constexpr double segmentSeconds = 3.6;
inline constexpr double wordSeconds = segmentSeconds / wordsPerSegment;

inline const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = {"we",   "should", "ship", "the",    "release", "before",
                                                   "friday", "and",  "then", "plan", "budget",  "review"};
    return words;
}

// Segment `serial`, its word `fixed` (when not negative) replaced by the term
// "Kubernetes" where `heard` (`heardWords` words; when empty, the word of the
// unfixed revision) was heard.
inline TranscriptSegment segment(int serial, int fixed, const std::string& heard = {}, std::int64_t heardWords = 1) {
    const auto& words = vocabulary();
    TranscriptSegment segment;
    segment.id = "mic-" + std::to_string(serial);
    segment.track = "mic";
    segment.start = serial * segmentSeconds;
    segment.end = segment.start + segmentSeconds;
    for (int w = 0; w < wordsPerSegment; ++w) {
        const std::string text =
            w == fixed ? "Kubernetes" : words[static_cast<std::size_t>(serial + w) % words.size()];
        if (!segment.text.empty()) segment.text += ' ';
        const double start = segment.start + w * wordSeconds;
        segment.words.push_back(TimedWord{text, start, start + wordSeconds * 0.8,
                                          static_cast<std::int64_t>(segment.text.size()),
                                          static_cast<std::int64_t>(text.size()), std::nullopt});
        segment.text += text;
    }
    if (fixed >= 0) {
        const std::string was = heard.empty() ? words[static_cast<std::size_t>(serial + fixed) % words.size()] : heard;
        segment.fixes = std::vector<TranscriptWordFix>{
            TranscriptWordFix{fixed, fixed + 1, was, TranscriptWordFixKind::term, heardWords, std::nullopt}};
    }
    return segment;
}

}  // namespace twoHour

}  // namespace auren::bench
