#pragma once

#include <optional>
#include <vector>

#include "AurenCore/Speakers/WordSpan.hpp"
#include "AurenCore/Speakers/WordTimingQuality.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {

// The times of the words of a list of word spans: the earliest word start,
// the latest word end (a word ending before it starts counts its start) and
// whether the times were measured, estimated or a mix of both.
struct SpanWords {
    double start = 0;
    double end = 0;
    WordTimingQuality timing = WordTimingQuality::measured;

    // The measure of the spans' effective words in the transcript; nothing
    // when there is no word, when a span is empty, starts below 0, names no
    // segment (the first segment of an id counts) or reaches past its
    // segment's words, or when a word's time is not finite.
    static std::optional<SpanWords> make(const std::vector<WordSpan>& spans, const Transcript& transcript);

    bool operator==(const SpanWords&) const = default;
};

}  // namespace auren
