// ReviewSession reading its meeting again after a save, and republishing a
// speaker head a word change still owes the current transcript.

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

Task<SpeakerSessionSnapshot> ReviewSession::loadSnapshot() {
    requireMainThread();
    auto read = co_await ReviewOffload::detachedResult(
        [session = state_.session, profiles = state_.profiles](std::stop_token) { return ReviewReading::load(session, profiles); });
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

Task<void> ReviewSession::repairOwedHead() {
    requireMainThread();
    if (!state_.owedHead) co_return;
    const OwedHead owed = *state_.owedHead;
    // Each repair publishes under the session's processing lease (tried for
    // 1 s), which it releases whether the publication succeeded or threw.
    auto repaired = co_await ReviewOffload::detachedResult([session = state_.session, owed, env = state_.env](std::stop_token stop) {
        const Date now = env.get().wallNow();
        return owed.revert
                   ? SessionWordFixRevert::repairCurrentHead(session, owed.transcriptID, owed.runID, now, stop,
                                                             {.env = env})
                   : SessionWordEdit::repairCurrentHead(session, owed.transcriptID, owed.runID, now, stop,
                                                        {.env = env});
    });
    if (const auto* failure = std::get_if<std::exception_ptr>(&repaired)) std::rethrow_exception(*failure);
    // The republished run keeps the turn ids of the run the review shows, so
    // the next adoption does not count it as a changed head. owedHead stays
    // until an adoption clears it.
    if (const auto& runID = std::get<0>(repaired)) state_.turnKeepingRuns[*runID] = owed.runID;
}

Task<void> ReviewSession::reloadLabels() {
    requireMainThread();
    std::optional<std::string> repairProblem;
    if (state_.owedHead) {
        try {
            co_await repairOwedHead();
        } catch (...) {
            repairProblem = errorDescription(std::current_exception());
        }
    }
    SpeakerSessionSnapshot fresh = co_await loadSnapshot();
    if (state_.owedHead && (!fresh.projection || fresh.transcriptChanged)) {
        holdUnreread(std::nullopt, "The words were changed, but their speaker labels could not be saved (" +
                                       repairProblem.value_or("the new speaker head is incomplete") +
                                       "); Reload tries again.");
        co_return;
    }
    adopt({.fresh = std::move(fresh)});
}

}  // namespace auren
