/*
 * Walks the words that a list of spans names and folds their times into one range and one timing
 * quality. Each span is checked before its words are read, and the first bad span or time ends the
 * whole measure with nothing, so a result covers all the words asked for. The quality follows from
 * comparing the number of estimated words with the number of words read.
 */
#include "AurenSpeakers/Projection/SpanWords.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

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
        // A segment's timed words are its effective words, all measured:
        // their times are read where they are, without copying their texts.
        const bool timed = !segment->words.empty();
        // Stays empty for a timed segment, so it may be indexed only when `timed` is false.
        std::vector<EffectiveWord> spread;
        if (!timed) spread = WordTiming::effectiveWords(*segment);
        const std::size_t available = timed ? segment->words.size() : spread.size();
        // With `first` already known to be at least 0 and below `end`, this one check bounds the
        // loop below: in a segment of 3 words, a span from 1 to 3 passes and one from 1 to 4 does
        // not.
        if (static_cast<std::int64_t>(available) < span.end) return std::nullopt;
        for (auto i = static_cast<std::size_t>(span.first); i < static_cast<std::size_t>(span.end); ++i) {
            const double wordStart = timed ? segment->words[i].start : spread[i].start;
            const double wordEnd = timed ? segment->words[i].end : spread[i].end;
            if (!std::isfinite(wordStart) || !std::isfinite(wordEnd)) return std::nullopt;
            const double last = std::max(wordStart, wordEnd);
            // The first word sets both bounds; starting from the initial 0 instead, a lone word
            // from 5 s to 6 s would give a range that starts at 0.
            earliest = count == 0 ? wordStart : std::min(earliest, wordStart);
            latest = count == 0 ? last : std::max(latest, last);
            ++count;
            if (!timed && spread[i].estimated) ++estimated;
        }
    }
    if (count == 0) return std::nullopt;
    // Of 4 words, 0 estimated gives measured, 4 gives estimated and 1 to 3 give mixed.
    const WordTimingQuality timing = estimated == 0       ? WordTimingQuality::measured
                                     : estimated == count ? WordTimingQuality::estimated
                                                          : WordTimingQuality::mixed;
    return SpanWords{earliest, latest, timing};
}

}  // namespace auren
