#pragma once

// The line type lives with the saved meeting's readers, since the summary key
// that the export files check is made from the same lines.
#include "AurenMeeting/Model/SessionModel/MeetingSummaryLine.hpp"
