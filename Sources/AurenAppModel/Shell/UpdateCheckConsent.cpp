/*
 * Picks the launch step: a stored answer decides alone, and launchedBefore matters only without
 * one.
 */
#include "AurenAppModel/Shell/UpdateCheckConsent.hpp"

namespace auren::UpdateCheckConsent {

Launch launch(std::optional<bool> answer, bool launchedBefore) {
    if (answer) return Answered{*answer};
    if (launchedBefore) return Ask{};
    return Wait{};
}

}  // namespace auren::UpdateCheckConsent
