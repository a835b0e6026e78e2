#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"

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

// The one-hour calls the language benches share: each language's pass hears
// twelve timed words a segment from its own vocabulary, and the call speaks
// its languages in turn, a minute each.
namespace languageCall {

inline constexpr int wordsPerSegment = 12;

// English, French and German words about the same meeting.
inline const std::vector<std::string>& vocabulary(std::size_t language) {
    static const std::vector<std::vector<std::string>> vocabularies = {
        {"the", "budget", "for", "next", "quarter", "is", "still", "under", "review", "and", "we", "should", "decide",
         "before", "friday", "about", "hiring"},
        {"le", "budget", "pour", "le", "prochain", "trimestre", "est", "encore", "en", "revue", "et", "nous", "devons",
         "décider", "avant", "vendredi", "embauche"},
        {"das", "Budget", "für", "das", "nächste", "Quartal", "wird", "noch", "geprüft", "und", "wir", "sollten", "vor",
         "Freitag", "über", "Einstellungen", "entscheiden"},
    };
    return vocabularies.at(language);
}

// UTF-16 units of UTF-8 text: one a character, two for one past U+FFFF.
inline std::int64_t utf16Units(std::string_view text) {
    std::int64_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
    }
    return units;
}

// One segment of the pass in `language` (of `languages` spoken in turn): its
// own words, sure of them where the call speaks that language.
inline TranscriptSegment segment(std::size_t language, std::size_t languages, const std::string& track, double start,
                                 int serial) {
    const auto spoken = static_cast<std::size_t>(start / 60) % languages;
    const double confidence = spoken == language ? 0.85 : 0.4;
    const auto& words = vocabulary(language);
    TranscriptSegment segment;
    segment.id = track + "-" + std::to_string(serial);
    segment.track = track;
    segment.start = start;
    segment.end = start + wordsPerSegment * 0.4;
    for (int w = 0; w < wordsPerSegment; ++w) {
        const std::string& text = words[static_cast<std::size_t>(serial + w) % words.size()];
        if (!segment.text.empty()) segment.text += ' ';
        TimedWord word{text, start + w * 0.4, start + w * 0.4 + 0.3, 0, 0, confidence};
        word.utf16Offset = utf16Units(segment.text);
        word.utf16Length = utf16Units(text);
        segment.text += text;
        segment.words.push_back(std::move(word));
    }
    return segment;
}

}  // namespace languageCall

}  // namespace auren::bench
