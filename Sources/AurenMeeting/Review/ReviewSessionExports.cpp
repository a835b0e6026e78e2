// ReviewSession keeping the meeting's export files in step with its labels.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AurenMeeting/Review/ReviewSession.hpp"

namespace auren {

// Collects the names of exports moved aside and asks for the export files to be written again. A
// name already in knownEditedExports is not listed a second time, and a closed review schedules
// nothing.
void ReviewSession::noteMovedAside(const std::set<std::string>& names) {
    std::vector<std::string> fresh;
    for (const auto& name : names) {
        if (state_.knownEditedExports.insert(name).second) fresh.push_back(name);
    }
    std::sort(fresh.begin(), fresh.end());
    state_.movedAsideExports.insert(state_.movedAsideExports.end(), fresh.begin(), fresh.end());
}

void ReviewSession::markExportsPending() {
    requireMainThread();
    if (state_.closed) return;
    state_.exports->schedule();
}

}  // namespace auren
