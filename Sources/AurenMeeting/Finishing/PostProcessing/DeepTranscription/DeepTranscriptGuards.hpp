#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepHeardSegment.hpp"

// What the final-transcript engine wrote but nobody said, taken out of the
// heard segments of one run: speaker labels echoed from the prompt, passages
// over quiet audio that the recorded transcript does not support, and the
// same sentence repeated in a loop. The transcript recorded during the
// meeting is the reference of what was said and when.
namespace auren::DeepTranscriptGuards {

// Segments quieter than this need the reference's support.
inline constexpr double silenceThresholdDB = -50.0;
// A reference word supports a quiet segment it comes this close to.
inline constexpr double referencePaddingSeconds = 0.5;
// This many equal segments in a row, or more, are a repeat loop.
inline constexpr int repeatRunLength = 3;
// The longest silence between two segments of one loop.
inline constexpr double repeatGapSeconds = 5.0;

struct Result {
    std::vector<DeepHeardSegment> kept;  // in input order, labels taken out of their text
    int droppedSilent = 0;               // segments
    int droppedRepeats = 0;              // segments
    int droppedLabels = 0;               // labels, not segments: a segment may lose several

    bool operator==(const Result&) const = default;
};

// The comparison form of a text: lower case, every character that is not a
// letter, mark or digit made a space, the pieces joined by single spaces.
std::string normalized(std::string_view text);

// The three guards, in this order, over the heard segments of every track:
// labels (kept only where the reference shows the name was said on that
// track, or on none, at about that time), silence (a segment below the
// threshold stays only when a reference word of its track, or of no track,
// comes near it) and repeats (of a run of equal texts on one track, close in
// time and not interrupted by other speech, the first stays). Without a
// reference (nullptr) every label and every quiet segment goes.
Result apply(const std::vector<DeepHeardSegment>& segments, const std::vector<TranscriptSegment>* reference,
             std::string_view prompt, double thresholdDB = silenceThresholdDB);

}  // namespace auren::DeepTranscriptGuards
