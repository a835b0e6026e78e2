// ReviewSession publishing a word change of the review (an edit, a restore
// of deleted words or an undo) and bringing the review in step with it: the
// commit recorded, the labels reread, a head the change left owed repaired
// at once, a refusal reread as labels changed elsewhere.

#include <exception>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"

namespace auren {

Task<SpeakerSessionSnapshot> ReviewSession::rereadAfterWordChange() {
    requireMainThread();
    if (hooks_.beforeWordChangeReread) hooks_.beforeWordChangeReread();
    co_return co_await loadSnapshot();
}

template <class Value>
Task<std::optional<Value>> ReviewSession::publishWordChange(WordChange<Value> change) {
    requireMainThread();
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    const std::string sessionID = state_.snapshot.manifest.id;
    auto published = co_await ReviewOffload::detachedResult(std::move(change.work));

    if (auto* value = std::get_if<0>(&published)) {
        change.committed(*value);
        std::optional<SpeakerSessionSnapshot> fresh;
        std::exception_ptr unread;
        try {
            fresh = co_await rereadAfterWordChange();
        } catch (...) {
            unread = std::current_exception();
        }
        if (!value->has_value()) {
            // Nothing was written: nothing saved to report, and a failed reread
            // leaves the review as it was.
            if (fresh) adopt({.fresh = std::move(*fresh)});
            co_return std::nullopt;
        }
        state_.lastSavedAt = state_.env.get().wallNow();
        state_.exports->schedule();
        if (unread) {
            holdUnreread(std::nullopt,
                         change.what + ", but the window could not reread the speaker labels: " + errorDescription(unread));
            throw AurenError::incomplete(change.what + ", but the review could not be refreshed.");
        }
        adopt({.fresh = std::move(*fresh)});
        co_return std::move(*value);
    }

    const std::exception_ptr error = std::get<std::exception_ptr>(published);
    if (errorIs<CancellationError>(error)) std::rethrow_exception(error);

    // Saved in part: what counts as the result, and the publication's own sentence.
    std::optional<std::optional<Value>> recovered;
    std::string incompleteMessage;
    try {
        std::rethrow_exception(error);
    } catch (const SessionWordEdit::IncompletePublication& incomplete) {
        recovered = change.recover(incomplete);
        incompleteMessage = incomplete.message();
    } catch (...) {
    }

    if (recovered) {
        change.committed(*recovered);
        state_.lastSavedAt = state_.env.get().wallNow();
        state_.exports->schedule();
        state_.owedHead = OwedHead{change.transcriptID, change.runID, false};
        std::optional<std::string> problem;
        std::optional<SpeakerSessionSnapshot> fresh;
        try {
            co_await repairOwedHead();
            fresh = co_await rereadAfterWordChange();
        } catch (...) {
            problem = errorDescription(std::current_exception());
        }
        if (!problem && (!fresh->projection || fresh->transcriptChanged)) {
            problem = errorDescription(
                std::make_exception_ptr(AurenError::unavailable("The new speaker head is incomplete.")));
        }
        if (!problem) {
            adopt({.fresh = std::move(*fresh)});
            co_return std::move(*recovered);
        }
        holdUnreread(std::nullopt, change.what + ", but its speaker labels could not be saved or reread (" + *problem +
                                       "); Reload tries again.");
        throw AurenError::incomplete(incompleteMessage);
    }

    // Refused (the words or labels changed outside, the lease was busy, ...).
    std::optional<SpeakerSessionSnapshot> fresh;
    std::exception_ptr unread;
    try {
        fresh = co_await rereadAfterWordChange();
    } catch (...) {
        unread = std::current_exception();
    }
    if (unread) {
        log().error("Session %{public}s: labels not reread after a refused word edit (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(unread)});
    } else {
        adopt({.fresh = std::move(*fresh), .external = true});
    }
    std::rethrow_exception(error);
}

template Task<std::optional<SessionWordEdit::Outcome>> ReviewSession::publishWordChange(
    WordChange<SessionWordEdit::Outcome> change);
template Task<std::optional<SessionWordEdit::Restored>> ReviewSession::publishWordChange(
    WordChange<SessionWordEdit::Restored> change);

}  // namespace auren
