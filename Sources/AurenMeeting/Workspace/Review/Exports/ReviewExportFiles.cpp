// A review keeping the meeting's export files in step with its labels.

#include "AurenMeeting/Workspace/Review/Exports/ReviewExportFiles.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

void ReviewExportFiles::noteMovedAside(const std::set<std::string>& names) {
    ReviewSession::State& state = session_.state();
    std::vector<std::string> fresh;
    for (const auto& name : names) {
        // insert() reports whether the name was new, so with "a" already known, the names "a" and
        // "b" append only "b".
        if (state.knownEditedExports.insert(name).second) fresh.push_back(name);
    }
    std::sort(fresh.begin(), fresh.end());
    // Earlier entries keep their place; only the names new in this call are sorted among
    // themselves.
    state.movedAsideExports.insert(state.movedAsideExports.end(), fresh.begin(), fresh.end());
}

Task<void> ReviewExportFiles::regenerate() {
    ReviewSession::State& state = session_.state();
    if (!state.exports->pending) co_return;
    state.activity = "Updating the transcript files…";
    if (state.onChange) state.onChange();
    // The lambda owns its copies, so the work off the main executor does not reach into the
    // session's state while this coroutine is suspended.
    auto written = co_await ReviewOffload::detachedResult(
        [session = state.session, names = state.profileNames, profiles = state.profiles,
         env = state.env](std::stop_token) {
            // Without a profile store there is nothing to ask, and recognition counts as allowed.
            const bool applyRecognition = profiles ? VoiceProfileService::recognitionAllowed(*profiles) : true;
            return SessionExports::regenerate(session, names, applyRecognition, {.summaries = {}, .env = env});
        });
    // A failure arrives as a value of the variant, so the problem can be stored before the error
    // goes on to the caller; `pending` is still true here.
    if (const auto* failure = std::get_if<std::exception_ptr>(&written)) {
        state.exports->problem = "The transcript files could not be updated: " + errorDescription(*failure);
        ReviewSession::log().error("Session %{public}s: exports not rewritten (%{public}s)",
                                   {state.snapshot.manifest.id, ProcessSpawner::logCategory(*failure)});
        std::rethrow_exception(*failure);
    }
    state.exports->pending = false;
    state.exports->problem.reset();
    std::set<std::string> moved;
    // Only the file name is kept, because known names are compared without their folder.
    for (const auto& path : std::get<0>(written).movedAside) moved.insert(path.filename().string());
    noteMovedAside(moved);
}

void ReviewExportFiles::markPending() {
    ReviewSession::State& state = session_.state();
    if (session_.editQueue().closed()) return;
    state.exports->schedule();
}

Task<void> ReviewExportFiles::fired(std::weak_ptr<ReviewSession> weak) {
    std::shared_ptr<ReviewOperation> operation;
    // The strong reference ends with this statement, so this coroutine does not itself keep the
    // review alive while it waits for the operation.
    if (auto session = weak.lock()) operation = session->queued(ReviewOperation::Exports{});
    if (!operation) co_return;
    Task<void> waiting = ReviewOperation::wait(std::move(operation));
    try {
        co_await std::move(waiting);
    } catch (...) {
        // The rewrite's failure is the operation's, shown by the scheduler.
    }
}

}  // namespace auren
