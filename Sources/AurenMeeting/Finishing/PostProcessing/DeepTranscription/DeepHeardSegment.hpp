#pragma once

#include <string>
#include <vector>

#include "AurenCore/TextRepair/DeepTranscribedWord.hpp"

namespace auren {

// One stretch that the final-transcript engine heard on one saved track, in
// session seconds: made from the engine's segments of one piece, judged by
// the deep transcript guards, and turned into a transcript segment.
struct DeepHeardSegment {
    std::string track;                       // the saved track the piece came from
    double start = 0;                        // session seconds
    double end = 0;                          // session seconds; never before start when made from a piece
    std::string text;                        // the engine's text; empty for an unheard stretch
    std::vector<DeepTranscribedWord> words;  // the engine's words, in session seconds; may be empty
    double levelDB = 0;                      // loudness of the audio under it, dB of full scale, at least -120
    bool unheard = false;                    // the engine's own flag: sound or recorded words, no text

    bool operator==(const DeepHeardSegment&) const = default;
};

}  // namespace auren
