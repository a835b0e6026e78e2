#pragma once

#include <string>

#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"

namespace auren {

// What undoing one word edit of the review needs: the transcript revisions
// before and after it, the segment it edited, how it moved that segment's
// words and the move it applied to the speaker labels.
struct ReviewWordEditUndo {
    std::string previous;  // the revision before the edit
    std::string edited;    // the revision the edit published
    std::string segmentID;
    ReviewWordMove move;
    ReviewWordMove labelsMove;

    bool operator==(const ReviewWordEditUndo&) const = default;
};

}  // namespace auren
