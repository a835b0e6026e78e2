// A review saving the speaker and people changes the engine runs:
// speaker edits into the journal, people changes through the people store,
// the claims that recognise their batches, the split ids they saved and the
// voice samples a people change leaves owed.

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Review/Saving/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

// Saves run on the worker pool with copies of the review's state, and their outcome comes back as
// either a value or an exception to be adopted on the main thread. An edit rereads the people
// before it saves, because their names and the store go into the save; a people change rereads
// them afterwards, because it may have altered the store. Failures go through handleFailure, which
// throws. The two rereading helpers report no read failure: one gives none, the other leaves the
// known people as they were.
Task<std::optional<SpeakerSessionSnapshot>> ReviewSaves::rereadAfterSave() {
    session_.requireMainThread();
    Task<SpeakerSessionSnapshot> reading = session_.labelRereads().loadSnapshot();
    try {
        co_return co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
}

Task<void> ReviewSaves::reloadPeople() {
    session_.requireMainThread();
    if (!session_.state().profiles) co_return;
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    // The store is copied into the task, so the worker does not reach into the session's state.
    Task<Outcome<KnownPeople>> reading =
        ReviewOffload::detachedResult(
            [store = *session_.state().profiles](std::stop_token) { return ReviewReading::people(store); });
    auto read = co_await std::move(reading);
    // people(store) never throws; a pool shutting down leaves the people as they were.
    auto* known = std::get_if<0>(&read);
    if (!known) co_return;
    // The four values come from one read and are replaced with no wait between them, so other
    // main-thread code cannot see people from one read beside names from another.
    session_.state().people = std::move(known->people);
    session_.state().profileNames = std::move(known->names);
    session_.state().rememberVoices = known->remember;
    session_.state().calibration = std::move(known->calibration);
}

// The caller does not check for saved labels on this path, so the check is made here, after the
// people reread and right before the labels are copied for the worker.
Task<void> ReviewSaves::saveEdit(EditSave save) {
    session_.requireMainThread();
    std::vector<SpeakerEditAction> actions = std::move(save.actions);
    const std::shared_ptr<Operation> op = std::move(save.op);
    const bool requireCompleteJournal = save.requireCompleteJournal;
    const Operation::Claim matching = std::move(save.matching);
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    co_await reloadPeople();
    if (!session_.state().savedProjection) {
        // Passed through the failure step and not thrown directly, so the labels are read again
        // and adopted before the window gets the error.
        co_await handleFailure({.error = std::make_exception_ptr(
                                    AurenError::unavailable(std::string(ReviewSession::notLabelled))),
                                .op = op,
                                .refreshSamples = true,
                                .matching = matching});
        co_return;
    }

    // Everything the save needs is copied while still on the main thread. The copy of the view
    // also fixes which labels the editor works against, whatever is adopted meanwhile.
    Task<Outcome<std::optional<SpeakerEditResult>>> saving = ReviewOffload::detachedResult(
        [actions = std::move(actions), view = *session_.state().savedProjection, session = session_.state().session,
         names = session_.state().profileNames, profiles = session_.state().profiles,
         requireCompleteJournal, env = session_.state().env](std::stop_token) {
            SpeakerEditor::SaveOptions options{.env = env};
            options.profileNames = names;
            // Points at the task's own copy of the store, which lives until the call below
            // returns.
            options.profiles = profiles ? &*profiles : nullptr;
            options.requireCompleteJournal = requireCompleteJournal;
            return SpeakerEditor::applyUnlessUnchanged(actions, view, session, "app", false, options);
        });
    auto saved = co_await std::move(saving);
    if (auto* failure = std::get_if<std::exception_ptr>(&saved)) {
        co_await handleFailure({.error = *failure, .op = op, .refreshSamples = true, .matching = matching});
        co_return;
    }

    std::optional<SpeakerEditResult>& result = std::get<0>(saved);
    // An empty result means nothing was written, so the save time and the export files are left
    // alone.
    if (!result) {
        session_.log().info("Session %{public}s: a change would leave the labels as they are; not saved",
                   {session_.state().snapshot.manifest.id});
        if (std::optional<SpeakerSessionSnapshot> reread = co_await rereadAfterSave()) {
            session_.labelRereads().adopt({.fresh = std::move(*reread), .op = op, .matching = matching});
        }
        co_return;
    }
    // When adoption does not take these labels it returns false, and then neither the save time
    // nor the export rewrite follows.
    if (session_.labelRereads().adopt({.fresh = std::move(result->snapshot), .op = op, .matching = matching})) {
        session_.state().lastSavedAt = session_.state().env.get().wallNow();
        session_.state().exports->schedule();
    }
    // Outside the adoption test: the samples follow from what was saved, even if the review did
    // not take the labels in.
    if (result->needsSampleRefresh && session_.state().profiles) session_.engine()->scheduleSampleSync(session_);
}

// The order matters: the forget epoch is read before the change, the people are reread after it,
// and samples are owed last, once adoption or the failure step has had its chance to record the
// batch on the operation.
Task<void> ReviewSaves::savePeopleChange(PeopleSave save) {
    session_.requireMainThread();
    const std::shared_ptr<Operation> op = std::move(save.op);
    const Operation::Claim matching = std::move(save.matching);
    const bool learn = save.learn;
    PeopleChange change = std::move(save.change);
    // Thrown before the first wait; the reads of the store below rely on it.
    if (!session_.state().profiles) throw AurenError::unavailable(std::string(ReviewSaveRules::noPeople));
    const std::shared_ptr<ReviewSession> keep = session_.shared_from_this();
    // Shared between the worker, where the change fills it, and this coroutine, which reads it
    // afterwards. What was noted before an exception is therefore still available.
    const auto deferred = std::make_shared<DeferredSamples>();

    // Read before the change starts, so the number handed over with the samples describes the
    // store as it was before this change. A store with no epoch and one that cannot be loaded both
    // give 0.
    Task<Outcome<std::int64_t>> epochReading =
        ReviewOffload::detachedResult([store = *session_.state().profiles](std::stop_token) -> std::int64_t {
            return store.load().forgetEpoch.value_or(0);
        });
    auto read = co_await std::move(epochReading);
    const std::int64_t* readEpoch = std::get_if<0>(&read);
    const std::int64_t epoch = readEpoch ? *readEpoch : 0;

    Task<Outcome<SpeakerSessionSnapshot>> changing =
        ReviewOffload::detachedResult([change = std::move(change), session = session_.state().session,
                                       store = *session_.state().profiles, extractor = session_.state().extractor,
                        deferred](std::stop_token) { return change(session, store, extractor, *deferred); });
    auto changed = co_await std::move(changing);
    // Done before the outcome is looked at, because a change that failed partway may already have
    // altered the people.
    co_await reloadPeople();

    // Call it after adoption or the failure step, since it takes the operation's last recorded
    // batch: batches a and b give b, an empty list gives none. With no linked people noted, an
    // empty set is passed.
    const auto handOver = [&] {
        std::optional<std::string> batch;
        if (!op->batches.empty()) batch = op->batches.back();
        session_.sampleSync().owe(deferred->linkedPeople().value_or(std::set<std::string>{}), learn, epoch, batch);
    };
    if (auto* failure = std::get_if<std::exception_ptr>(&changed)) {
        std::exception_ptr thrown;
        // The throw is caught so that samples can still be owed before it goes on.
        try {
            co_await handleFailure({.error = *failure, .op = op, .matching = matching});
        } catch (...) {
            thrown = std::current_exception();
        }
        if (!thrown) co_return;
        try {
            std::rethrow_exception(thrown);
        } catch (const AurenError& error) {
            // The kind is read from what the failure step threw. Just an incomplete error means
            // that links were saved, so other failures owe nothing.
            if (error.kind() == AurenError::Kind::incomplete) handOver();
        } catch (...) {
        }
        std::rethrow_exception(thrown);
    }

    if (session_.labelRereads().adopt({.fresh = std::move(std::get<0>(changed)), .op = op, .matching = matching})) {
        session_.state().lastSavedAt = session_.state().env.get().wallNow();
        // The export files count as already written by the change, so no rewrite is scheduled as
        // it is after a speaker edit.
        session_.state().exports->written();
    }
    handOver();
}

}  // namespace auren
