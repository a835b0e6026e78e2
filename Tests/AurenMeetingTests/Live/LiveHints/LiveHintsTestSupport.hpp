#pragma once

// Transcripts and hints for the tests of finding live corrections again in a
// final transcript and applying them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenMeeting/Model/SessionModel/HalfOpenRange.hpp"

namespace auren::livehintstests {

struct HeardWord {
    std::string text;
    double start = 0;
    double end = 0;
};

// A segment whose text is its words joined by one space, each word timed.
inline TranscriptSegment heardSegment(std::string id, const std::vector<HeardWord>& words,
                                       std::optional<std::string> track = std::string("mic")) {
    TranscriptSegment segment;
    segment.id = std::move(id);
    segment.track = std::move(track);
    for (const auto& word : words) {
        if (!segment.text.empty()) segment.text += ' ';
        const auto offset = static_cast<std::int64_t>(UTF16::units(segment.text).size());
        segment.text += word.text;
        segment.words.push_back(TimedWord{word.text, word.start, word.end, offset,
                                          static_cast<std::int64_t>(UTF16::units(word.text).size()), 0.9});
    }
    if (!words.empty()) {
        segment.start = words.front().start;
        segment.end = words.back().end;
    }
    return segment;
}

// A segment of `text` whose words stand at the given UTF-16 places (so that
// punctuation may lie outside them), each 0.5 s from `start`.
inline TranscriptSegment placedSegment(std::string id, const std::string& text,
                                       const std::vector<std::pair<std::int64_t, std::int64_t>>& places,
                                       double start = 0) {
    TranscriptSegment segment;
    segment.id = std::move(id);
    segment.track = "mic";
    segment.text = text;
    segment.start = start;
    const std::u16string units = UTF16::units(text);
    double at = start;
    for (const auto& [offset, length] : places) {
        std::string word;
        if (offset >= 0 && length >= 0 && static_cast<std::size_t>(offset + length) <= units.size())
            word = UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(offset),
                                                                    static_cast<std::size_t>(length)));
        segment.words.push_back(TimedWord{word, at, at + 0.5, offset, length, 0.9});
        at += 0.5;
    }
    segment.end = at;
    return segment;
}

inline Transcript transcriptOf(std::vector<TranscriptSegment> segments) {
    Transcript transcript;
    transcript.id = "A1B2C3D4-0000-4000-8000-000000000001";
    transcript.locale = "en-US";
    transcript.segments = std::move(segments);
    return transcript;
}

// A live hint over words [first, end) of live segment `segmentID`, said from
// `start` to `end`, correcting `heard` to `text`.
inline LiveHint hintAt(std::string heard, double start, double end, std::string segmentID = "live-1",
                       std::int64_t first = 0, std::int64_t endWord = 1, std::string track = "mic") {
    LiveHint hint;
    hint.id = "hint-" + heard;
    hint.segmentID = std::move(segmentID);
    hint.track = std::move(track);
    hint.firstWord = first;
    hint.endWord = endWord;
    hint.start = start;
    hint.end = end;
    hint.heard = std::move(heard);
    hint.action = LiveHint::Action::replaceText("corrected");
    return hint;
}

// The text of `range` of the segment's UTF-16 units.
inline std::string unitsText(const TranscriptSegment& segment, const HalfOpenRange& range) {
    const std::u16string units = UTF16::units(segment.text);
    return UTF16::decoded(std::u16string_view(units).substr(static_cast<std::size_t>(range.lowerBound),
                                                            static_cast<std::size_t>(range.count())));
}

}  // namespace auren::livehintstests
