/*
 * Formats a score as one line of text, using the stored fields as they are.
 */
#include "AurenSpeakers/Scoring/DiarizationScore.hpp"

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

std::string DiarizationScore::description() const {
    // The rate is printed as a fraction, so 0.25 means 25 percent, and is not recomputed from the
    // three parts beside it.
    return "der " + NumberText::describe(der) + " over " + NumberText::describe(referenceSeconds) + " s (miss " +
           NumberText::describe(missSeconds) + ", false alarm " + NumberText::describe(falseAlarmSeconds) +
           ", confusion " + NumberText::describe(confusionSeconds) + "), " + std::to_string(referenceSpeakers) +
           " reference and " + std::to_string(hypothesisSpeakers) + " hypothesis speakers, " +
           std::to_string(mapping.size()) + " paired";
}

}  // namespace auren
