#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedLabel.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"

namespace auren::DeepTranscriptGuards {

// The words of the recorded transcript, normalised one by one and indexed by
// time per track: what a speaker label the engine wrote is checked against.
struct SpokenWords {
    struct Word {
        double start = 0;  // session seconds
        double end = 0;
        std::string text;  // one normalised word

        bool operator==(const Word&) const = default;
    };

    std::unordered_map<std::string, std::vector<Word>> tracks;  // by start, per track
    std::vector<Word> untracked;                                // by start
    double longest = 0;                                         // the longest word's duration

    SpokenWords() = default;
    // The words of each segment (its whole text at its own times when it has
    // none); items with times that are not finite are left out.
    explicit SpokenWords(const std::vector<TranscriptSegment>& reference);

    // The normalised words spoken on `track`, or on no track, that overlap
    // from...to (session seconds, both ends included).
    DeepTranscribedLabel::WordSet words(std::string_view track, double from, double to) const;

    bool operator==(const SpokenWords&) const = default;
};

}  // namespace auren::DeepTranscriptGuards
