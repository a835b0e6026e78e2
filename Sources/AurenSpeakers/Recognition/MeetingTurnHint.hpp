#pragma once

#include <string>

namespace auren {

// A turn that sounds clearly more like another person's speakers than like
// the speaker it is labelled with.
struct MeetingTurnHint {
    std::string turnID;
    std::string speakerID;  // the anchor speaker of that person; accepting gives the turn to it
    std::string profileID;  // that speaker's person
    std::string name;       // the person's name as the meeting shows it
    double distance = 0;     // between the turn and the person's voice
    double ownDistance = 0;  // between the turn and its own speaker's voice

    bool operator==(const MeetingTurnHint&) const = default;
};

}  // namespace auren
