/*
 * Picks the meeting to relabel from one listing and prunes the attempt counts to go with it.
 * Exclusion comes first, then the policy orders what is left and its front row wins.
 */
#include "AurenMeeting/Workspace/Controller/AutoRelabelPlan.hpp"

#include <chrono>
#include <map>

#include "AurenMeeting/Workspace/Speakers/AutoRelabelPolicy.hpp"

namespace auren {

AutoRelabelPlan AutoRelabelPlan::make(const Request& request) {
    std::vector<SessionSummary> eligible;
    for (const SessionSummary& row : request.listed) {
        if (!request.excluded.contains(row.id)) eligible.push_back(row);
    }
    const auto candidates = AutoRelabelPolicy::candidates(eligible, request.attempts, request.modelsInstalled,
                                                          request.meetingActive, request.now);
    AutoRelabelPlan plan;
    if (candidates.empty()) {
        plan.attempts = request.attempts;
        return plan;
    }
    plan.meeting = candidates.front();
    // Compared as a cut-off so that no difference of two dates can overflow.
    const Date oldest = request.checkedAt - AutoRelabelPolicy::recentWindow;
    std::map<std::string, Date> created;
    // Built from the whole listing, excluded sessions too, so that a session in use keeps its
    // count.
    for (const SessionSummary& row : request.listed) created.emplace(row.id, row.createdAt);
    for (const auto& [sessionID, count] : request.attempts) {
        const auto found = created.find(sessionID);
        // A session created exactly at the cut-off keeps its count; one gone from the listing
        // loses it.
        if (found != created.end() && found->second >= oldest) plan.attempts.emplace(sessionID, count);
    }
    return plan;
}

}  // namespace auren
