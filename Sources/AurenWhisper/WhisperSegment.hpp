#pragma once

#include <string>
#include <vector>

#include "AurenWhisper/WhisperTimedWord.hpp"

namespace auren {

// One segment of a decode as the engine gives it: its text, its start and
// end in seconds from the start of the decoded samples and its timed words
// (none when the engine gave no word times).
struct WhisperSegment {
    std::string text;
    float start = 0;
    float end = 0;
    std::vector<WhisperTimedWord> words;

    bool operator==(const WhisperSegment&) const = default;

    // The segment and its words moved later by `seconds`.
    WhisperSegment shifted(float seconds) const {
        WhisperSegment moved = *this;
        moved.start += seconds;
        moved.end += seconds;
        for (WhisperTimedWord& word : moved.words) {
            word.start += seconds;
            word.end += seconds;
        }
        return moved;
    }
};

// What one decode of one span gave, segments in order.
using WhisperResults = std::vector<WhisperSegment>;

}  // namespace auren
