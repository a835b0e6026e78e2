// ReviewSession's toolbar commands that read the meeting rather than edit
// it: one export file's content for copying or saving, and a reread of the
// labels and transcript.

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

Task<std::string> ReviewSession::render(ExportFormat format) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    if (editQueue_.closed()) throw AurenError::unavailable("The review window is closed.");
    // Behind every edit queued before it, and the export files rewritten.
    std::shared_ptr<Operation> exporting = queued(Operation::Exports{});
    co_await Operation::wait(std::move(exporting));

    // Made first and awaited by name: GCC 12 destroys a capturing lambda
    // inside a co_await expression twice.
    Task<Outcome<std::string>> rendering = ReviewOffload::detachedResult(
        [format, session = state_.session, profiles = state_.profiles, names = state_.profileNames,
         env = state_.env](std::stop_token) {
            const bool recognition = !profiles || VoiceProfileService::recognitionAllowed(*profiles);
            return SessionExports::renderChecked(format, session, names, recognition, {.summaries = {}, .env = env})
                .data;
        });
    Outcome<std::string> rendered = co_await std::move(rendering);
    if (auto* failed = std::get_if<std::exception_ptr>(&rendered)) std::rethrow_exception(*failed);
    co_return std::move(std::get<std::string>(rendered));
}

Task<void> ReviewSession::reload() {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    if (editQueue_.closed()) co_return;
    try {
        std::shared_ptr<Operation> reloading = queued(Operation::Reload{});
        co_await Operation::wait(std::move(reloading));
    } catch (...) {
        // A reread that failed shows in the review's state, not here.
    }
    // The word checks of what was reread, and of any newer reread they
    // started meanwhile.
    while (wordCheckReads_.read()) {
        const LaunchedTask<void> reading = *wordCheckReads_.read();
        try {
            co_await reading;
        } catch (...) {
            // The read keeps its own failures; only its end matters here.
        }
        if (!wordCheckReads_.read() || *wordCheckReads_.read() == reading) co_return;
    }
}

}  // namespace auren
