// ReviewSession reading its meeting again after a save, and republishing a
// speaker head a word change still owes the current transcript.

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

// Reads the meeting again and, on a reload, first tries to repair an owed speaker head.
// loadSnapshot updates the people fields itself but only returns the labels, leaving it to the
// caller to adopt them. reloadLabels then adopts them or holds the review read-only with the
// reason.
Task<SpeakerSessionSnapshot> ReviewSession::loadSnapshot() {
    requireMainThread();
    auto read = co_await ReviewOffload::detachedResult(
        [session = state_.session, profiles = state_.profiles, env = state_.env](std::stop_token) {
            return ReviewReading::load(session, profiles, env);
        });
    if (const auto* failure = std::get_if<std::exception_ptr>(&read)) std::rethrow_exception(*failure);
    Loaded& loaded = std::get<0>(read);
    if (state_.profiles) {
        state_.people = std::move(loaded.people);
        state_.profileNames = std::move(loaded.profileNames);
        state_.rememberVoices = loaded.rememberVoices;
        state_.calibration = std::move(loaded.calibration);
    }
    co_return std::move(loaded.snapshot);
}

Task<void> ReviewSession::reloadLabels() {
    requireMainThread();
    std::optional<std::string> repairProblem;
    if (wordEdits_.owedHead()) {
        try {
            co_await wordEdits_.repairOwedHead();
        } catch (...) {
            // Kept as text and not thrown, since the reread goes ahead anyway and may find the
            // head in order.
            repairProblem = errorDescription(std::current_exception());
        }
    }
    SpeakerSessionSnapshot fresh = co_await loadSnapshot();
    // The same condition makes adopt refuse; testing it here first gives the user a reason through
    // reloadProblem.
    if (wordEdits_.owedHead() && (!fresh.projection || fresh.transcriptChanged)) {
        holdUnreread(std::nullopt, "The words were changed, but their speaker labels could not be saved (" +
                                       repairProblem.value_or("the new speaker head is incomplete") +
                                       "); Reload tries again.");
        co_return;
    }
    // No claim is passed, yet earlier saves still waiting for a reread are settled by this
    // adoption.
    adopt({.fresh = std::move(fresh)});
}

}  // namespace auren
