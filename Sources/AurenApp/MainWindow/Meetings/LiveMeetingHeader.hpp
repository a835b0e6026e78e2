#pragma once

// The one-meeting view's header lives with that view; the list's parts
// include it from here.
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingHeader.hpp"
