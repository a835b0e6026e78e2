/*
 * Maintains a list of volatile and final segments and works each incoming result into it under one
 * lock. A result first clears the volatile entries it overlaps, is then kept or refused depending
 * on the final ones, and afterwards its finalization time may promote volatile entries. Reading
 * out the segments promotes whatever is still volatile, so it belongs at the end of the stream.
 * The update handler runs while the lock is held, which is why it must not call back.
 */
#include "AurenSpeech/Engine/ResultCollector.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "AurenCore/Base/MutexLock.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/TextOffsets.hpp"
#include "AurenCore/Text/Unicode.hpp"

namespace auren {

namespace {

// A word's confidence as our records keep it: within [0, 1] (a decoder's
// posterior can round a little past 1), none when it is not a number.
std::optional<double> boundedConfidence(std::optional<double> confidence) {
    // NaN has to be caught before the clamp, which would let it through because comparisons with
    // NaN are false.
    if (!confidence || std::isnan(*confidence)) return std::nullopt;
    return std::clamp(*confidence, 0.0, 1.0);
}

// Words of a text: the non-empty pieces between white-space characters.
std::int64_t wordCount(const std::string& text) {
    std::int64_t count = 0;
    bool inWord = false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        // `U8_NEXT` gives a negative value for malformed bytes; these count as part of a word.
        const bool space = c >= 0 && Unicode::isWhitespaceOrNewline(static_cast<char32_t>(c));
        if (!space && !inWord) ++count;
        inWord = !space;
    }
    return count;
}

bool overlaps(const TranscriptSegment& segment, double start, double end) {
    // A range of zero length overlaps only a segment it lies strictly inside.
    return segment.start < end && segment.end > start;
}

}  // namespace

ResultCollector::ResultCollector(TranscriptUpdateHandler onUpdate) : onUpdate_(std::move(onUpdate)) {}

void ResultCollector::accept(const RecognizedText& text, TimeRange range, double finalizedThrough, bool isFinal) {
    MutexLock lock(mutex_);
    const std::string raw = text.characters();
    // A negative or NaN start becomes 0, and an end that is NaN or before the start becomes the
    // start: -1 to 3 is taken as 0 to 3, and 5 to 4 as 5 to 5. Positive infinity survives this and
    // is turned away below.
    const double start = range.start >= 0 ? range.start : 0;
    const double end = start <= range.end ? range.end : start;

    if (!Unicode::trimmedWhitespace(raw).empty() && std::isfinite(start) && std::isfinite(end)) {
        const std::int64_t words = wordCount(raw);
        if (isFinal) {
            counters_.nativeFinalResults += 1;
            counters_.nativeFinalWords += words;
        } else {
            counters_.nativeVolatileResults += 1;
        }

        // This happens for volatile results too, which is how a newer guess replaces an older one.
        std::erase_if(entries_,
                      [&](const Entry& entry) { return !entry.isFinal && overlaps(entry.segment, start, end); });

        TranscriptSegment segment;
        segment.id = newUUIDString();
        segment.start = start;
        segment.end = end;
        segment.text = raw;
        segment.words = timedWords(text);

        double overlap = 0;
        bool overlapsFinal = false;
        for (const auto& entry : entries_) {
            if (!entry.isFinal || !overlaps(entry.segment, start, end)) continue;
            overlapsFinal = true;
            // Kept entries never overlap one another, so the shared stretches add up without
            // counting any time twice.
            const double shared = std::min(end, entry.segment.end) - std::max(start, entry.segment.start);
            if (shared > 0) overlap += shared;
        }

        // With a final segment kept at 0 to 4, a final result at 3 to 6 is refused and adds 1
        // second of overlap and 2 novel seconds. A refused volatile result leaves the dropped
        // counters alone.
        if (overlapsFinal) {
            if (isFinal) {
                counters_.droppedFinalResults += 1;
                counters_.droppedFinalWords += words;
                counters_.droppedFinalOverlapSeconds += overlap;
                counters_.droppedFinalNovelSeconds += std::max(0.0, (end - start) - overlap);
            }
        } else {
            // The list takes a copy because the segment itself is moved into the update below.
            entries_.push_back(Entry{segment, isFinal});
            if (isFinal) {
                counters_.acceptedFinalResults += 1;
                counters_.acceptedFinalWords += words;
            }
            if (onUpdate_) onUpdate_(TranscriptUpdate{std::move(segment), isFinal});
        }
    }

    // Blank and refused results get here as well, so they can still finalize earlier entries. The
    // limit is inclusive: a time of 4 promotes an entry at 2 to 4 but not one at 4 to 6.
    if (std::isfinite(finalizedThrough)) {
        for (auto& entry : entries_)
            if (!entry.isFinal && entry.segment.end <= finalizedThrough) promote(entry);
    }
}

std::vector<TranscriptSegment> ResultCollector::finalSegments() {
    MutexLock lock(mutex_);
    for (auto& entry : entries_)
        if (!entry.isFinal) promote(entry);
    std::vector<TranscriptSegment> segments;
    segments.reserve(entries_.size());
    for (const auto& entry : entries_) segments.push_back(entry.segment);
    std::stable_sort(segments.begin(), segments.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
    // The output counters are set anew, not added to, so a second call does not double them.
    counters_.outputFinalResults = static_cast<std::int64_t>(segments.size());
    counters_.outputFinalWords = 0;
    for (const auto& segment : segments) counters_.outputFinalWords += wordCount(segment.text);
    return segments;
}

SpeechProbeCounters ResultCollector::counters() const {
    MutexLock lock(mutex_);
    return counters_;
}

void ResultCollector::promote(Entry& entry) {
    entry.isFinal = true;
    counters_.promotedVolatileResults += 1;
    if (onUpdate_) onUpdate_(TranscriptUpdate{entry.segment, true});
}

std::vector<TimedWord> ResultCollector::timedWords(const RecognizedText& text) {
    std::vector<TimedWord> words;
    std::int64_t offset = 0;
    for (const auto& run : text.runs) {
        // Offsets count UTF-16 units, not the bytes of the stored string.
        const auto length = static_cast<std::int64_t>(TextOffsets(run.text).utf16Length().value);
        if (run.timeRange && !Unicode::trimmedWhitespace(run.text).empty() && std::isfinite(run.timeRange->start) &&
            std::isfinite(run.timeRange->end) && run.timeRange->start < run.timeRange->end) {
            words.push_back(
                TimedWord{run.text, run.timeRange->start, run.timeRange->end, offset, length, boundedConfidence(run.confidence)});
        }
        // Skipped runs advance the offset too: "one", " " and "two" put the timed words at 0 and
        // 4.
        offset += length;
    }
    return words;
}

}  // namespace auren
