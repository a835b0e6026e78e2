#pragma once

#include <cstdint>
#include <vector>

#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHint.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"

namespace auren::LiveHints {

// What the speaker names typed during a meeting come to once its speakers are
// labelled: one rename per named speaker, in the order the speakers were first
// matched, and how many naming hints matched no speaker.
struct SpeakerActionPlan {
    std::vector<SpeakerEditAction> actions;
    std::int64_t unmatched = 0;

    bool operator==(const SpeakerActionPlan&) const = default;
};

// Which labelled speaker each naming hint (in file order) meant: among the
// projection's turns with a speaker on the hint's track, the one sharing most
// of the words the hint's heard text is found at, then the longest common
// time, then the nearest midpoint, then the earliest. A later hint naming the
// same speaker replaces the name. `transcript` is the one the projection's
// word spans refer to. Pure; never fails.
SpeakerActionPlan speakerActionPlan(const std::vector<LiveHint>& hints, const SpeakerProjection& projection,
                                    const Transcript& transcript);

// The plan's renames alone.
std::vector<SpeakerEditAction> speakerActions(const std::vector<LiveHint>& hints,
                                              const SpeakerProjection& projection, const Transcript& transcript);

}  // namespace auren::LiveHints
