#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageMerge.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageScorer.hpp"

// What the steps of the merge (LanguageMerge.hpp) work on, shared by the
// files that hold them: the units put in windows, the windows of a track,
// the choices made of them, and the steps kept in files of their own.

namespace auren::LanguageMerge {

// One timed word, or one whole segment that has no timed words.
struct Unit {
    std::size_t candidate = 0;
    std::size_t segment = 0;
    std::optional<std::size_t> word;  // none for a whole segment
    double middle = 0;                // what puts the unit in a window
    std::string text;
    std::optional<double> confidence;
    std::int64_t wordCount = 1;
    std::int64_t echoWords = 0;
};

// A segment of a candidate.
struct Key {
    std::size_t candidate = 0;
    std::size_t segment = 0;
    auto operator<=>(const Key&) const = default;
};

using Track = std::optional<std::string>;
// The units of one window, one list per candidate.
using Window = std::vector<std::vector<Unit>>;
using TrackWindows = std::map<std::int64_t, Window>;
// The chosen candidate of each window.
using Choices = std::map<std::int64_t, std::size_t>;

// Step 4: the candidate whose words fit one window best
// (LanguageMergeChoices.cpp).
std::size_t choose(const Window& window, const std::vector<std::string>& languages, const LanguageScorer& scorer);

// Step 7: the choices of one track's windows, from their raw choices in
// window order (LanguageMergeChoices.cpp).
Choices choices(const TrackWindows& windows, const std::size_t* raw, const Choices& following,
                std::int64_t switchWindows);

// Step 10: the merged segments from the chosen units
// (LanguageMergeSegments.cpp). A segment kept whole is moved out of
// `movable` (the very candidates) when it is given.
std::vector<TranscriptSegment> segmentsFrom(const std::vector<const Unit*>& chosen,
                                            const std::vector<Candidate>& candidates,
                                            std::vector<Candidate>* movable);

}  // namespace auren::LanguageMerge
