#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Speakers/DiarizerOutput.hpp"
#include "Support/Voiceprint/SpeechSpan.hpp"

namespace auren {

// One stretch of speech that gets a voiceprint, in samples of the track.
struct VoiceprintPiece {
    SpeechSpan span;
    std::vector<float> voiceprint;  // empty: no loud frame
    std::optional<std::size_t> cluster;
    double quality = 0;             // closeness to its cluster, 0 ... 1
};

// The decisions around the voiceprints: which stretches of speech get one and
// how labelled stretches become speaker segments. Pure.
class VoiceprintPlan {
public:
    // The spans in order, those at most `gap` samples apart joined into one.
    static std::vector<SpeechSpan> joined(std::vector<SpeechSpan> spans, std::int64_t gap);

    // Every span cut into equal pieces of about `pieceSamples`: a span is
    // never cut into pieces shorter than three quarters of that, and a
    // shorter span is one piece.
    static std::vector<SpeechSpan> pieces(const std::vector<SpeechSpan>& spans, std::int64_t pieceSamples);

    // The labelled pieces in time order as segments (seconds of a 16 kHz
    // track) named "S1", "S2", ... in order of first appearance; a piece joins
    // the segment before it when both have the same cluster and the silence
    // between them is at most `gapSeconds`. The quality of a segment is the
    // mean of its pieces'. Pieces without a cluster are left out. The
    // returned names are indexed by cluster number ("" for a cluster never seen).
    static std::vector<RawDiarizationSegment> segments(const std::vector<VoiceprintPiece>& pieces,
                                                       double gapSeconds, std::vector<std::string>& names);
};

}  // namespace auren
