#pragma once

#include <string>
#include <vector>

#include "AurenCore/People/SpeakerProfile.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Workspace/Review/Choices/AssignMenuItem.hpp"
#include "AurenSpeakers/Projection/ProjectedSpeaker.hpp"
#include "AurenSpeakers/Recognition/MeetingTurnHint.hpp"

namespace auren {

// The items with which turns are given to a speaker: the toolbar's assign
// menu and every turn row's speaker menu.
namespace AssignMenu {

// One item per speaker in order ("<n> · <label>" for speakers 1 to 9, the
// label alone from 10 on), then under "People" the given people no speaker
// is linked to (" (you)" after the user), then the unknown item titled
// `unknownTitle` and "New Speaker…".
std::vector<AssignMenuItem> items(const std::vector<ProjectedSpeaker>& speakers,
                                  const std::vector<SpeakerProfile>& people, const std::string& unknownTitle);

// The hint's item (accepting it, its tool tip the help below) and a separator.
std::vector<AssignMenuItem> suggestion(const MeetingTurnHint& hint, const ReviewParagraph& paragraph);

// One sentence saying whom the hinted turn sounds like and how to give it to
// that person.
std::string suggestionHelp(const MeetingTurnHint& hint, const ReviewParagraph& paragraph);

}  // namespace AssignMenu

}  // namespace auren
