/*
 * Formats a turn for debugging; one without an end time prints as "Ann 5.0-end, 7 words".
 */
#include "AurenSpeakers/Scoring/ReferenceTurn.hpp"

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

std::string ReferenceTurn::description() const {
    return speaker + " " + NumberText::describe(start) + "-" + (end ? NumberText::describe(*end) : std::string("end")) +
           ", " + std::to_string(wordCount) + " words";
}

}  // namespace auren
