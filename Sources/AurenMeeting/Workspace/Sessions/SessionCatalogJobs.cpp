/*
 * Asks the background job lock for its state and turns that state into the sentence one session's
 * row shows, so one state can serve many rows.
 */
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionCatalogSteps.hpp"

namespace auren::SessionCatalog::Steps {

DeepTranscriptionLock::State jobLockState(const SystemEnv& env) {
    return DeepTranscriptionLock::state(DeepTranscriptionLock::file(), env);
}

std::optional<std::string> jobInProgress(const DeepTranscriptionLock::State& state, const std::string& sessionID) {
    if (!state.held) return std::nullopt;
    // The lock is held but names no holder, so the session is unknown and every session asked
    // about gets this sentence.
    if (!state.holder) return "A background job (a summary, final transcript or echo removal) is starting.";
    const auto& holder = *state.holder;
    if (Unicode::caseFolded(holder.sessionID) != Unicode::caseFolded(sessionID)) return std::nullopt;
    if (holder.kind == DeepTranscriptionLock::Holder::summaryKind) return "A summary of this meeting is being written.";
    if (holder.kind == DeepTranscriptionLock::Holder::echoKind) return "The call's echo is being removed from this meeting.";
    // A holder of a kind other than summary or echo ends up here.
    return "A final transcript of this meeting is being made.";
}

}  // namespace auren::SessionCatalog::Steps
