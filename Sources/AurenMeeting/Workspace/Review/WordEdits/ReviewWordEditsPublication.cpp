// A review publishing a word change of the review (an edit, a restore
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
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

Task<SpeakerSessionSnapshot> ReviewWordEdits::rereadAfterWordChange() {
    session_.requireMainThread();
    if (session_.hooks().beforeWordChangeReread) session_.hooks().beforeWordChangeReread();
    co_return co_await session_.labelRereads().loadSnapshot();
}

Task<void> ReviewWordEdits::repairOwedHead() {
    session_.requireMainThread();
    if (!owedHead_) co_return;
    const OwedHead owed = *owedHead_;
    // Each repair publishes under the session's processing lease (tried for
    // 1 s), which it releases whether the publication succeeded or threw.
    auto repaired = co_await ReviewOffload::detachedResult([session = session_.state().session, owed, env = session_.state().env](std::stop_token stop) {
        const Date now = env.get().wallNow();
        return owed.revert
                   ? SessionWordFixRevert::repairCurrentHead(session, owed.transcriptID, owed.runID, now, stop,
                                                             {.env = env})
                   : SessionWordEdit::repairCurrentHead(session, owed.transcriptID, owed.runID, now, stop,
                                                        {.env = env});
    });
    if (const auto* failure = std::get_if<std::exception_ptr>(&repaired)) std::rethrow_exception(*failure);
    // The republished run keeps the turn ids of the run the review shows, so
    // the next adoption does not count it as a changed head. the owed head stays
    // until an adoption clears it.
    if (const auto& runID = std::get<0>(repaired)) session_.editQueue().noteTurnKeepingRun(*runID, owed.runID);
}

template <class Value>
Task<std::optional<Value>> ReviewWordEdits::publishWordChange(WordChange<Value> change) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    const std::string sessionID = session_.state().snapshot.manifest.id;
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
            if (fresh) session_.labelRereads().adopt({.fresh = std::move(*fresh)});
            co_return std::nullopt;
        }
        session_.state().lastSavedAt = session_.state().env.get().wallNow();
        session_.state().exports->schedule();
        if (unread) {
            session_.labelRereads().holdUnreread(std::nullopt,
                         change.what + ", but the window could not reread the speaker labels: " + errorDescription(unread));
            throw AurenError::incomplete(change.what + ", but the review could not be refreshed.");
        }
        session_.labelRereads().adopt({.fresh = std::move(*fresh)});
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
        session_.state().lastSavedAt = session_.state().env.get().wallNow();
        session_.state().exports->schedule();
        owedHead_ = OwedHead{change.transcriptID, change.runID, false};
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
            session_.labelRereads().adopt({.fresh = std::move(*fresh)});
            co_return std::move(*recovered);
        }
        session_.labelRereads().holdUnreread(std::nullopt, change.what + ", but its speaker labels could not be saved or reread (" + *problem +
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
        session_.log().error("Session %{public}s: labels not reread after a refused word edit (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(unread)});
    } else {
        session_.labelRereads().adopt({.fresh = std::move(*fresh), .external = true});
    }
    std::rethrow_exception(error);
}

template Task<std::optional<SessionWordEdit::Outcome>> ReviewWordEdits::publishWordChange(
    WordChange<SessionWordEdit::Outcome> change);
template Task<std::optional<SessionWordEdit::Restored>> ReviewWordEdits::publishWordChange(
    WordChange<SessionWordEdit::Restored> change);

}  // namespace auren
