// A review after a speaker or people save failed: what the review shows
// then (the labels read again, adopted or held read-only) and which error
// the window is given.

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Live/Launch/ProcessSpawner.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Model/SessionModel/StaleSpeakerView.hpp"

namespace auren {

namespace {

// How a save failed.
enum class SaveFailure { cancelled, incomplete, stale, refused };

// Sorts the error by rethrowing it, so it must not be null. An AurenError that matches neither
// test leaves its handler and falls through to refused, as do errors of other types. For example,
// an unavailable error with the stale sentence is stale, while an unavailable error with any other
// text is refused.
SaveFailure saveFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return SaveFailure::cancelled;
    } catch (const AurenError& failure) {
        if (failure.kind() == AurenError::Kind::incomplete) return SaveFailure::incomplete;
        // Only the speaker editor's own sentence, exactly, is a stale view.
        if (failure.kind() == AurenError::Kind::unavailable &&
            std::string_view(failure.what()) == StaleSpeakerView::description)
            return SaveFailure::stale;
    } catch (...) {
    }
    return SaveFailure::refused;
}

}  // namespace

// Sorts the error before anything is awaited, reads the labels once, then chooses by two facts:
// the kind of failure and whether the read gave a snapshot. Each path ends in a throw, so a caller
// that has work left to do must catch it.
Task<void> ReviewSaves::handleFailure(SaveFailed failed) {
    session_.requireMainThread();
    const std::exception_ptr error = std::move(failed.error);
    const std::shared_ptr<Operation> op = std::move(failed.op);
    const bool refreshSamples = failed.refreshSamples;
    std::optional<Operation::Claim> matching = std::move(failed.matching);
    const SaveFailure failure = saveFailure(error);
    if (failure == SaveFailure::cancelled) std::rethrow_exception(error);
    const std::string sessionID = session_.state().snapshot.manifest.id;
    // An incomplete save is left out because it was no refusal; it gets its own error line further
    // down.
    if (failure != SaveFailure::incomplete) {
        session_.log().notice("Session %{public}s: a change was refused (%{public}s); reloading",
                     {sessionID, ProcessSpawner::logCategory(error)});
    }

    std::optional<SpeakerSessionSnapshot> fresh;
    std::exception_ptr unread;
    // A failed read is kept and not thrown, so the save's own error still decides what the window
    // is told. From here on, unread is set exactly when fresh is empty.
    try {
        fresh = co_await session_.labelRereads().loadSnapshot();
    } catch (...) {
        unread = std::current_exception();
    }

    if (failure == SaveFailure::incomplete) {
        // The change was saved, then a later step failed.
        if (fresh) {
            // Adopted as this review's own save, with the claim to find its batch. For the undo of
            // a batch op is null, and there is no operation to credit.
            session_.labelRereads().adopt({.fresh = std::move(*fresh), .op = op, .matching = matching});
        } else {
            // The claim is handed over so that the batch can still be recognised once the labels
            // are read at last.
            session_.labelRereads().holdUnreread(std::move(matching), "The change was saved, but the window could not reread "
                                              "the speaker labels: " +
                                                  errorDescription(unread));
        }
        // Reached whether or not the labels could be read, because the change is already saved.
        // The successful paths of the savers wait for adoption to take the labels first.
        session_.state().lastSavedAt = session_.state().env.get().wallNow();
        session_.state().exports->schedule();
        session_.log().error("Session %{public}s: a change was saved, then failed (%{public}s)",
                    {sessionID, ProcessSpawner::logCategory(error)});
        // People changes leave refreshSamples off, since savePeopleChange owes their samples
        // itself.
        if (refreshSamples && session_.state().profiles) session_.engine()->scheduleSampleSync(session_);
        std::rethrow_exception(error);
    }

    const bool stale = failure == SaveFailure::stale;
    if (fresh) {
        // Nothing of this operation was saved, so neither op nor claim is passed: whatever differs
        // in these labels came from elsewhere.
        session_.labelRereads().adopt({.fresh = std::move(*fresh), .external = true});
        if (stale) throw AurenError::unavailable(std::string(ReviewSession::changedElsewhere));
        std::rethrow_exception(error);
    }
    if (stale) {
        // No claim is given, as a refused save left no batch to look for.
        session_.labelRereads().holdUnreread(std::nullopt, "The speaker labels changed outside this window, and the window "
                                   "could not reread them: " +
                                       errorDescription(unread));
        throw AurenError::unavailable(std::string(ReviewSession::changedElsewhere));
    }
    // The review stays editable on the labels it showed.
    session_.log().error("Session %{public}s: labels not reread after a refusal (%{public}s)",
                {sessionID, ProcessSpawner::logCategory(unread)});
    // The window gets the refusal itself; the read error appears in the log alone.
    std::rethrow_exception(error);
}

}  // namespace auren
