#pragma once

// The one-meeting view's header lives with that view; the list's parts
// include it from here.
#include "AurenAppModel/MainWindow/MeetingContent/LiveMeetingHeader.hpp"
