#pragma once

#include <string>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedWord.hpp"

namespace auren {

// One segment of the model's output, times in seconds from the request's
// first sample. An `unheard` segment is a placeholder with empty text and no
// words over a stretch in which the engine found sound or recorded words but
// wrote nothing itself.
struct DeepTranscribedSegment {
    std::string text;
    double start = 0;
    double end = 0;
    std::vector<DeepTranscribedWord> words;
    bool unheard = false;

    bool operator==(const DeepTranscribedSegment&) const = default;
};

}  // namespace auren
