#pragma once

#include <cstdint>
#include <string>

namespace auren {

// What the result collection did with one session's or file's results: the
// speech probe prints them to measure the collection rules on real audio.
struct SpeechProbeCounters {
    std::int64_t nativeFinalResults = 0;      // final results with usable text and times
    std::int64_t nativeFinalWords = 0;        // their words
    std::int64_t nativeVolatileResults = 0;   // volatile results with usable text and times
    std::int64_t acceptedFinalResults = 0;    // final results kept
    std::int64_t acceptedFinalWords = 0;      // their words
    std::int64_t droppedFinalResults = 0;     // final results refused for overlapping a kept final
    std::int64_t droppedFinalWords = 0;       // their words
    double droppedFinalOverlapSeconds = 0;    // how much they overlapped kept finals
    double droppedFinalNovelSeconds = 0;      // how much of them no kept final covered
    std::int64_t promotedVolatileResults = 0; // volatile entries turned final
    std::int64_t outputFinalResults = 0;      // segments of the latest finalSegments()
    std::int64_t outputFinalWords = 0;        // their words

    // The probe line: one compact JSON object with the twelve counters under
    // their names, in the order above (not sorted), then a line feed.
    std::string probeLine() const;

    bool operator==(const SpeechProbeCounters&) const = default;
};

}  // namespace auren
