/*
 * Cuts the generation at its last colon, so "a:b:3" gives "a:b" and a colon within the run stays.
 */
#include "AurenMeeting/Finishing/VoiceSamples/EarlierRunViews.hpp"

namespace auren {

std::optional<std::string> EarlierRunViews::sourceRun(const VoiceprintSample& sample) {
    if (!sample.generation) return std::nullopt;
    const auto colon = sample.generation->rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    return sample.generation->substr(0, colon);
}

}  // namespace auren
