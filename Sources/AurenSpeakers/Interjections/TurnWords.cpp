/*
 * Looks up the text of word spans, building a segment's word map on first use and keeping it for
 * later calls.
 */
#include "AurenSpeakers/Interjections/TurnWords.hpp"

namespace auren::ShortInterjections {

TurnWords::TurnWords(const Transcript& transcript) {
    segments_.reserve(transcript.segments.size());
    // Stores pointers into the transcript's own segments, so changing that list while this object
    // is in use would leave them dangling. try_emplace keeps the first segment of a repeated id.
    for (const TranscriptSegment& segment : transcript.segments) segments_.try_emplace(segment.id, &segment);
}

std::string TurnWords::text(const std::vector<WordSpan>& spans) {
    std::string result;
    for (const WordSpan& span : spans) {
        auto cached = texts_.find(span.segmentID);
        if (cached == texts_.end()) {
            const auto segment = segments_.find(span.segmentID);
            if (segment == segments_.end()) continue;
            cached = texts_.emplace(span.segmentID, TranscriptText::Segment::of(*segment->second)).first;
        }
        const std::string piece = cached->second.text(span.first, span.end);
        if (piece.empty()) continue;
        if (!result.empty()) result += ' ';
        result += piece;
    }
    return result;
}

}  // namespace auren::ShortInterjections
