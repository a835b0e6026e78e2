// ReviewSession keeping the meeting's export files in step with its labels.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

// Rewrites the export files when a rewrite is pending and notes which edited files were moved
// aside. A failed rewrite leaves pending set, so a later call to regenerateExports tries again.
// Names from a rewrite and from adopt both pass through noteMovedAside, where knownEditedExports
// keeps a name from being reported twice.
void ReviewSession::noteMovedAside(const std::set<std::string>& names) {
    std::vector<std::string> fresh;
    for (const auto& name : names) {
        if (state_.knownEditedExports.insert(name).second) fresh.push_back(name);
    }
    std::sort(fresh.begin(), fresh.end());
    state_.movedAsideExports.insert(state_.movedAsideExports.end(), fresh.begin(), fresh.end());
}

Task<void> ReviewSession::regenerateExports() {
    requireMainThread();
    if (!state_.exports->pending) co_return;
    state_.activity = "Updating the transcript files…";
    if (state_.onChange) state_.onChange();
    // The closure captures its own values instead of this, so the work does not reach into state_
    // while it runs.
    auto written = co_await ReviewOffload::detachedResult(
        [session = state_.session, names = state_.profileNames, profiles = state_.profiles,
         env = state_.env](std::stop_token) {
            // Without a people store there is no setting to ask, and recognition counts as
            // allowed.
            const bool applyRecognition = profiles ? VoiceProfileService::recognitionAllowed(*profiles) : true;
            return SessionExports::regenerate(session, names, applyRecognition, {.summaries = {}, .env = env});
        });
    if (const auto* failure = std::get_if<std::exception_ptr>(&written)) {
        state_.exports->problem = "The transcript files could not be updated: " + errorDescription(*failure);
        log().error("Session %{public}s: exports not rewritten (%{public}s)",
                    {state_.snapshot.manifest.id, ProcessSpawner::logCategory(*failure)});
        // The problem text stays in the state for display, while the caller still receives the
        // original exception.
        std::rethrow_exception(*failure);
    }
    state_.exports->pending = false;
    state_.exports->problem.reset();
    std::set<std::string> moved;
    for (const auto& path : std::get<0>(written).movedAside) moved.insert(path.filename().string());
    noteMovedAside(moved);
}

void ReviewSession::markExportsPending() {
    requireMainThread();
    // Once the edit queue is closed, the request is dropped.
    if (editQueue_.closed()) return;
    state_.exports->schedule();
}

}  // namespace auren
