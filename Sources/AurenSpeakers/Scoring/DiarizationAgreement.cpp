/*
 * Formats an agreement as one line of text from its stored fields, recomputing nothing.
 */
#include "AurenSpeakers/Scoring/DiarizationAgreement.hpp"

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

std::string DiarizationAgreement::description() const {
    // An absent confusion prints as "none", which keeps "nothing compared" distinct from 0, a
    // comparison without any disagreement.
    return "confusion " + (confusion ? NumberText::describe(*confusion) : std::string("none")) + " over " +
           NumberText::describe(comparedSeconds) + " s compared (reference " + NumberText::describe(referenceSeconds) +
           " s, hypothesis " + NumberText::describe(hypothesisSeconds) + " s), " + std::to_string(mapping.size()) +
           " paired";
}

}  // namespace auren
