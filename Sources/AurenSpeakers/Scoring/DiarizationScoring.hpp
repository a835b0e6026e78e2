#pragma once

#include <vector>

#include "AurenSpeakers/Scoring/DiarizationAgreement.hpp"
#include "AurenSpeakers/Scoring/DiarizationScore.hpp"
#include "AurenSpeakers/Scoring/LabelledInterval.hpp"

namespace auren {

// Speaker labels scored against a reference labelling of the same recording,
// on 10 ms frames, under the pairing of reference and hypothesis speakers
// that shares the most time (FrameTimeline). Time within `collar` seconds of
// a reference turn's start or end is not scored; a negative or non-finite
// collar is none. Pure; nothing fails.
namespace DiarizationScoring {

// The diarization error rate: missed speech, false alarm and confusion over
// the reference time (1 when there is no reference time but some error).
DiarizationScore der(const std::vector<LabelledInterval>& reference, const std::vector<LabelledInterval>& hypothesis,
                     double collar);

// The share of the time both sides hear speech in which no speaking
// reference speaker's partner speaks; not comparable when that time is 0.
DiarizationAgreement agreement(const std::vector<LabelledInterval>& reference,
                               const std::vector<LabelledInterval>& hypothesis, double collar);

}  // namespace DiarizationScoring

}  // namespace auren
