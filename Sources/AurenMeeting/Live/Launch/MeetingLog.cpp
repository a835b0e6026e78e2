/*
 * Hands out one shared log, built on the first call.
 */
#include "AurenMeeting/Live/Launch/MeetingLog.hpp"

namespace auren {

const Log& meetingLog() {
    static const Log log("meeting");
    return log;
}

}  // namespace auren
