#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenSpeakers/Words/EffectiveWord.hpp"

namespace auren {

// The word maps of one transcript revision, by segment id, for cutting the
// text of a stretch of words out of a segment's text by the words' UTF-16
// offsets. Built once, then only read.
class TranscriptText {
public:
    // The word map of one segment: its text as UTF-16 code units and its
    // effective words, whose offsets point into those units.
    struct Segment {
        std::u16string utf16;
        std::vector<EffectiveWord> words;

        // The map of a segment's text and WordTiming::effectiveWords.
        static Segment of(const TranscriptSegment& segment);

        // The text of words `first` up to, not including, `end` (clamped to
        // the words there are; an empty range gives ""). When the offsets can
        // be trusted it is the stretch of the text from word `first` (from the
        // text's start when `first` <= 0) to word `end` (to the text's end when
        // `end` reaches the word count), trimmed of white space and line
        // breaks, so punctuation after the last word stays with it and an
        // opening quote before the first word when the cut starts at 0.
        // Otherwise, or when that stretch trims to nothing, the words' own
        // texts joined with single spaces.
        std::string text(std::int64_t first, std::int64_t end) const;

        bool operator==(const Segment&) const = default;

    private:
        // Words lo through min(hi, count - 1) have non-decreasing offsets
        // from 0 up to the text's length, none between the halves of a
        // surrogate pair.
        bool offsetsFit(std::size_t lo, std::size_t hi) const;
    };

    // The segments in order; of two segments with one id the first is kept.
    explicit TranscriptText(const Transcript& transcript);

    // The text of the spans' words: each span cut from its segment's text
    // (Segment::text), spans of unknown segments and empty pieces skipped,
    // the rest joined with one space.
    std::string text(const std::vector<WordSpan>& spans) const;

    // The map of the segment with this id; nothing when there is none.
    const Segment* segment(std::string_view segmentID) const;

    const std::unordered_map<std::string, Segment>& segments() const { return segments_; }

private:
    std::unordered_map<std::string, Segment> segments_;
};

}  // namespace auren
