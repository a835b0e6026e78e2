#pragma once

#include <vector>

#include "AurenAppModel/Review/Speakers/SpeakerSidebarRow.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// The speakers sidebar's rows of a review as it reads now, one per speaker
// shown (none before its first projection): the speaker, its previews,
// whether it is linked to the person marked as the user, the person whose
// voice named it, the person offered for it and whether the offer came
// from this meeting's voices, and whether its sample clips can be played
// (the player `ready` and the speaker has clips).
std::vector<SpeakerSidebarRow> speakerSidebarRows(const ReviewSession& review, bool ready);

}  // namespace auren
