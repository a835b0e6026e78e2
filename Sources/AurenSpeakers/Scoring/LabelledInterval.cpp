/*
 * Decides whether an interval can be scored and prints it; start < end alone would let infinite
 * times through.
 */
#include "AurenSpeakers/Scoring/LabelledInterval.hpp"

#include <cmath>

#include "AurenCore/Base/NumberText.hpp"

namespace auren {

bool LabelledInterval::isValid() const {
    return std::isfinite(start) && std::isfinite(end) && start < end;
}

std::string LabelledInterval::description() const {
    return speaker + " [" + NumberText::describe(start) + ", " + NumberText::describe(end) + ")";
}

}  // namespace auren
