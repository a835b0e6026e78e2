/*
 * Asks the work about the sessions only when both flags permit.
 */
#include "AurenAppModel/MainWindow/Meetings/MeetingReadAgain.hpp"

namespace auren {

bool MeetingReadAgain::due(const Facts& facts) {
    return facts.onScreen && !facts.waiting && facts.work.somethingIsWorking(facts.sessions);
}

}  // namespace auren
