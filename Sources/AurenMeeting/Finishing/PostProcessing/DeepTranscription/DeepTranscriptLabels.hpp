#pragma once

#include <optional>

#include "AurenCore/TextRepair/DeepTranscribedLabel.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepHeardSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptSpokenWords.hpp"

namespace auren::DeepTranscriptGuards {

// A heard segment after its invented speaker labels went: no segment when it
// held nothing but labels.
struct LabelsRemoved {
    std::optional<DeepHeardSegment> segment;
    int labels = 0;

    bool operator==(const LabelsRemoved&) const = default;
};

// The segment without the speaker labels echoed from the prompt that nobody
// said: a label stays only when `spoken` (the recorded transcript's words,
// nullptr when there is none) holds its names on the segment's track, or on
// no track, about when it would have been heard. A segment without words is
// searched word by word of its text. With words, the segment's start moves to
// its first remaining word, never earlier.
LabelsRemoved withoutLabels(const DeepHeardSegment& segment, const SpokenWords* spoken,
                            const DeepTranscribedLabel::WordSet& promptWords);

}  // namespace auren::DeepTranscriptGuards
