// A review carrying out a queued revert of an automatic word fix: the
// word carried through the word changes saved since it was queued, the
// revert published on the worker pool, then the labels reread and taken in,
// or the review held read-only while the new speaker head is owed.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

namespace auren {

// Aims a queued revert at the words of now, runs it off the main thread and then settles the
// session according to how it ended. fixRevert binds the job to the current transcript and run
// ids, and publishFixRevert tells four endings apart: saved, cancelled, saved in part and refused.
// Whenever an outcome is known, it is recorded through revertCommitted before the labels are
// reread. A cancellation is passed on at once, without a reread, while the other endings each try
// one.
ReviewWordEdits::FixRevert ReviewWordEdits::fixRevert(const Operation& op, const WordRef& ref) {
    session_.requireMainThread();
    // Clamped because subspan past the end is undefined: a movesSeen of -1 becomes 0, and 7 with
    // five moves becomes 5, which leaves nothing to follow.
    const std::size_t seen =
        std::min(static_cast<std::size_t>(std::max<std::int64_t>(op.movesSeen, 0)), session_.editQueue().wordMoves().size());
    const ReviewSplitRules::Followed followed =
        ReviewSplitRules::follow({ref}, std::span<const ReviewWordMove>(session_.editQueue().wordMoves()).subspan(seen));
    // The check for no refs also guards the front() call below.
    if (followed.replaced || followed.refs.empty()) {
        throw AurenError::invalidInput("That word was edited meanwhile, so its fix is no longer there to revert.");
    }
    if (!session_.state().snapshot.run) throw AurenError::invalidInput("The speaker labels cannot be kept on the reverted words.");
    FixRevert revert{session_.state().snapshot.transcript.id, session_.state().snapshot.run->id, {}};
    // The job captures its own copies, so the worker does not reach into session state that
    // belongs to the main thread. The time is read when the job runs, not when it is built.
    revert.work = [session = session_.state().session, word = followed.refs.front(), transcriptID = revert.transcriptID,
                   runID = revert.runID, beforeStep = session_.hooks().beforePublishStep,
                   env = session_.state().env](std::stop_token stop) {
        return SessionWordFixRevert::run({session, word, transcriptID, runID, env.get().wallNow(),
                                          {.env = env, .beforeStep = beforeStep}},
                                         stop);
    };
    return revert;
}

Task<void> ReviewWordEdits::runRevertWordFix(std::shared_ptr<Operation> op, WordRef ref) {
    session_.requireMainThread();
    // Keeps the session, and with it this object's session_ reference, alive across the await.
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    co_await publishFixRevert(fixRevert(*op, ref));
}

Task<void> ReviewWordEdits::publishFixRevert(FixRevert revert) {
    session_.requireMainThread();
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    const std::string transcriptID = revert.transcriptID;
    const std::string runID = revert.runID;

    // A failure comes back as the exception_ptr alternative instead of being thrown here, which
    // lets the code below sort it by kind.
    auto reverted = co_await ReviewOffload::detachedResult(std::move(revert.work));
    // Runs even when the reread fails, because the revert is on disk by then and the export is out
    // of date either way.
    const auto saved = [this] {
        session_.state().lastSavedAt = session_.state().env.get().wallNow();
        session_.exportFiles().markPending();
    };
    const auto committed = [&](const SessionWordFixRevert::Outcome& outcome) {
        revertCommitted(outcome);
        // The new head keeps the shown run's turn ids.
        session_.editQueue().noteTurnKeepingRun(outcome.runID, runID);
    };

    if (auto* outcome = std::get_if<0>(&reverted)) {
        committed(*outcome);
        std::optional<SpeakerSessionSnapshot> fresh;
        std::string problem;
        try {
            // A throw here must not look like a failed revert, so it is kept as text and fresh
            // stays empty.
            fresh = co_await rereadAfterWordChange();
        } catch (...) {
            problem = errorDescription(std::current_exception());
        }
        if (!fresh) {
            session_.labelRereads().holdUnreread(std::nullopt,
                         "The word fix was reverted, but the window could not reread the speaker labels: " + problem);
            saved();
            throw AurenError::incomplete("The word fix was reverted, but the review could not be refreshed.");
        }
        session_.labelRereads().adopt({.fresh = std::move(*fresh)});
        saved();
        co_return;
    }

    const std::exception_ptr failure = std::get<std::exception_ptr>(reverted);
    // Comes before the sorting below, so a cancellation is neither treated as a refusal nor
    // followed by a reread.
    if (errorIs<CancellationError>(failure)) std::rethrow_exception(failure);
    // Saved but not fully published: what it saved, when it says.
    std::optional<std::optional<SessionWordFixRevert::Outcome>> incomplete;
    try {
        // Rethrown only to find its type. Other types are swallowed here because failure still
        // holds them for the rethrow at the end.
        std::rethrow_exception(failure);
    } catch (const SessionWordFixRevert::IncompletePublication& error) {
        incomplete = error.outcome();
    } catch (...) {
    }

    if (incomplete) {
        // The outer optional says that the revert was saved in part, the inner one whether the
        // error reported an outcome to record.
        if (*incomplete) committed(**incomplete);
        // Must be set before repairOwedHead, which returns at once when nothing is owed. The true
        // selects the fix revert's repair instead of the word edit's.
        owedHead_ = OwedHead{transcriptID, runID, true};
        std::optional<std::string> problem;
        std::optional<SpeakerSessionSnapshot> fresh;
        try {
            co_await repairOwedHead();
            fresh = co_await rereadAfterWordChange();
            // A reread that succeeds can still lack a projection or report a changed transcript;
            // both count as a failed repair.
            if (!fresh->projection || fresh->transcriptChanged) problem = "The new speaker head is incomplete.";
        } catch (...) {
            problem = errorDescription(std::current_exception());
        }
        if (!problem) {
            // fresh is set here, since any throw above would have filled problem.
            session_.labelRereads().adopt({.fresh = std::move(*fresh)});
            saved();
            co_return;
        }
        session_.labelRereads().holdUnreread(std::nullopt, "The word fix was reverted, but its speaker labels could not be saved or reread (" +
                                       *problem + "); Reload tries again.");
        saved();
        // The caller gets the original publication error; the repair's own problem appears only in
        // the hold message.
        std::rethrow_exception(failure);
    }

    // Refused: the labels as they are on disk are taken in as changed outside.
    try {
        SpeakerSessionSnapshot fresh = co_await rereadAfterWordChange();
        session_.labelRereads().adopt({.fresh = std::move(fresh), .external = true});
    } catch (...) {
        // Only logged, so that the refusal itself still reaches the caller below.
        session_.log().error("Session %{public}s: labels not reread after a word-fix refusal (%{public}s)",
                    {session_.state().snapshot.manifest.id, ProcessSpawner::logCategory(std::current_exception())});
    }
    std::rethrow_exception(failure);
}

}  // namespace auren
