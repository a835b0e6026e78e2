#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren {

// What the meeting summaries take from a meeting's speaker labels. For now
// only the people of a meeting, which the meeting list shows too; the
// summariser's inputs join them here.
namespace MeetingSummarySource {

// The names of the meeting's people: every projected speaker with at least
// one turn and either a typed name or an effective linked person, the one
// who talked longest first (a talk time that is not a number counts as 0;
// equal times keep the projection's order), each name once, the first
// occurrence kept. Never fails.
inline std::vector<std::string> people(const SpeakerProjection& projection) {
    std::vector<const ProjectedSpeaker*> named;
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        if (speaker.turnCount <= 0) continue;
        if (!speaker.explicitName && !speaker.effectiveProfileID) continue;
        named.push_back(&speaker);
    }
    const auto talk = [](const ProjectedSpeaker* speaker) {
        return std::isnan(speaker->talkSeconds) ? 0.0 : speaker->talkSeconds;
    };
    std::stable_sort(named.begin(), named.end(),
                     [&](const ProjectedSpeaker* a, const ProjectedSpeaker* b) { return talk(a) > talk(b); });
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    for (const ProjectedSpeaker* speaker : named) {
        if (seen.insert(speaker->name).second) names.push_back(speaker->name);
    }
    return names;
}

}  // namespace MeetingSummarySource

}  // namespace auren
