#pragma once

#include <string>

#include "AurenMeeting/Finishing/Summary/SessionSummary.hpp"

// The texts the Meetings list shows for a meeting's state. Pure.
namespace auren::MeetingStateTexts {

// The short text of the meeting's state ("Saved", "Damaged", ...), with
// " · no audio" once its audio was deleted.
std::string stateText(const SessionSummary& summary);

// The tool tip of a meeting's row, one line each: the stored name when
// another title is shown; the state and size on disk; what Return does (the
// live transcript for the live meeting, opening and renaming for one that
// may be renamed); the speaker labels' message until they are labelled.
std::string toolTip(const SessionSummary& summary, bool isLive);

}  // namespace auren::MeetingStateTexts
