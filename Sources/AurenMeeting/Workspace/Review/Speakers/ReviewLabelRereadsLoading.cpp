// A review reading its meeting again after a save, and the queue's reload
// with the speaker head a word change still owes the current transcript.

#include "AurenMeeting/Workspace/Review/Speakers/ReviewLabelRereads.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// The read runs off the main thread. The folder, people store and environment are captured by
// value before it starts, so the worker does not reach into the session's state.
Task<SpeakerSessionSnapshot> ReviewLabelRereads::loadSnapshot() {
    session_.requireMainThread();
    auto read = co_await ReviewOffload::detachedResult(
        [session = session_.state().session, profiles = session_.state().profiles, env = session_.state().env](std::stop_token) {
            return ReviewReading::load(session, profiles, env);
        });
    // Rethrown before the first assignment, so a failed read leaves the people and settings as
    // they were.
    if (const auto* failure = std::get_if<std::exception_ptr>(&read)) std::rethrow_exception(*failure);
    ReviewReading::Loaded& loaded = std::get<0>(read);
    if (session_.state().profiles) {
        session_.state().people = std::move(loaded.people);
        session_.state().profileNames = std::move(loaded.profileNames);
        session_.state().rememberVoices = loaded.rememberVoices;
        session_.state().calibration = std::move(loaded.calibration);
    }
    co_return std::move(loaded.snapshot);
}

Task<void> ReviewLabelRereads::reloadLabels() {
    session_.requireMainThread();
    std::optional<std::string> repairProblem;
    if (session_.wordEdits().owedHead()) {
        try {
            // A failed repair does not end the reload: its text is kept, and the labels are still
            // read, since they may turn out to be on the current transcript.
            co_await session_.wordEdits().repairOwedHead();
        } catch (...) {
            repairProblem = errorDescription(std::current_exception());
        }
    }
    SpeakerSessionSnapshot fresh = co_await loadSnapshot();
    // The same test with which adopt refuses labels. Making it here first leaves the review held
    // with a message to show instead of a bare false.
    if (session_.wordEdits().owedHead() && (!fresh.projection || fresh.transcriptChanged)) {
        holdUnreread(std::nullopt, "The words were changed, but their speaker labels could not be saved (" +
                                       repairProblem.value_or("the new speaker head is incomplete") +
                                       "); Reload tries again.");
        co_return;
    }
    // No claim is passed, so the result would be false in any case and is not looked at.
    adopt({.fresh = std::move(fresh)});
}

}  // namespace auren
