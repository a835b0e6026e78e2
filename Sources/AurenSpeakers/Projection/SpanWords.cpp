#include "AurenSpeakers/Projection/SpanWords.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "AurenSpeakers/Words/WordTiming.hpp"

namespace auren {

std::optional<SpanWords> SpanWords::make(const std::vector<WordSpan>& spans, const Transcript& transcript) {
    double earliest = 0;
    double latest = 0;
    std::size_t count = 0;
    std::size_t estimated = 0;
    for (const WordSpan& span : spans) {
        if (span.first < 0 || span.first >= span.end) return std::nullopt;
        const auto segment = std::find_if(transcript.segments.begin(), transcript.segments.end(),
                                          [&](const TranscriptSegment& s) { return s.id == span.segmentID; });
        if (segment == transcript.segments.end()) return std::nullopt;
        const auto words = WordTiming::effectiveWords(*segment);
        if (static_cast<std::int64_t>(words.size()) < span.end) return std::nullopt;
        for (auto i = static_cast<std::size_t>(span.first); i < static_cast<std::size_t>(span.end); ++i) {
            const EffectiveWord& word = words[i];
            if (!std::isfinite(word.start) || !std::isfinite(word.end)) return std::nullopt;
            const double wordEnd = std::max(word.start, word.end);
            earliest = count == 0 ? word.start : std::min(earliest, word.start);
            latest = count == 0 ? wordEnd : std::max(latest, wordEnd);
            ++count;
            if (word.estimated) ++estimated;
        }
    }
    if (count == 0) return std::nullopt;
    const WordTimingQuality timing = estimated == 0       ? WordTimingQuality::measured
                                     : estimated == count ? WordTimingQuality::estimated
                                                          : WordTimingQuality::mixed;
    return SpanWords{earliest, latest, timing};
}

}  // namespace auren
