// ReviewSession saving the speaker and people changes the engine runs:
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
#include "AurenMeeting/Workspace/Review/ReviewSaveRules.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren {

// Saves speaker edits and people changes, then takes the results back into the review. saveEdit
// and savePeopleChange do their file work through ReviewOffload and pass the new snapshot with its
// claim to adopt, whose answer decides whether the save time and the exports state are updated.
// Failures go to handleFailure together with the same claim. A people change also hands over the
// voice samples it leaves owed.
Task<std::optional<SpeakerSessionSnapshot>> ReviewSession::rereadAfterSave() {
    requireMainThread();
    Task<SpeakerSessionSnapshot> reading = loadSnapshot();
    try {
        co_return co_await std::move(reading);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Without a people store, or when the read fails, the people already held stay as they are.
Task<void> ReviewSession::reloadPeople() {
    requireMainThread();
    if (!state_.profiles) co_return;
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    Task<Outcome<KnownPeople>> reading =
        ReviewOffload::detachedResult([store = *state_.profiles](std::stop_token) { return ReviewReading::people(store); });
    auto read = co_await std::move(reading);
    // people(store) never throws; a pool shutting down leaves the people as they were.
    auto* known = std::get_if<0>(&read);
    if (!known) co_return;
    state_.people = std::move(known->people);
    state_.profileNames = std::move(known->names);
    state_.rememberVoices = known->remember;
    state_.calibration = std::move(known->calibration);
}

Task<void> ReviewSession::saveEdit(EditSave save) {
    requireMainThread();
    std::vector<SpeakerEditAction> actions = std::move(save.actions);
    const std::shared_ptr<Operation> op = std::move(save.op);
    const bool requireCompleteJournal = save.requireCompleteJournal;
    const Operation::Claim matching = std::move(save.matching);
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    // Runs before the save because the editor is given state_.profileNames, which this call
    // refreshes.
    co_await reloadPeople();
    // Without saved labels there is no view to apply the actions to.
    if (!state_.savedProjection) {
        co_await handleFailure({.error = std::make_exception_ptr(AurenError::unavailable(std::string(notLabelled))),
                                .op = op,
                                .refreshSamples = true,
                                .matching = matching});
        co_return;
    }

    // The actions are applied to savedProjection, the labels last read, and not to
    // state_.projection, which apply uses for its own check.
    Task<Outcome<std::optional<SpeakerEditResult>>> saving = ReviewOffload::detachedResult(
        [actions = std::move(actions), view = *state_.savedProjection, session = state_.session,
         names = state_.profileNames, profiles = state_.profiles, requireCompleteJournal](std::stop_token) {
            SpeakerEditor::SaveOptions options;
            options.profileNames = names;
            // Points into the closure's own copy of profiles, which lives as long as the call that
            // uses it.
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
    // An empty result means nothing was written. The labels are still read again and adopted, but
    // a failed reread is let go without holding the review read-only.
    if (!result) {
        log().info("Session %{public}s: a change would leave the labels as they are; not saved",
                   {state_.snapshot.manifest.id});
        if (std::optional<SpeakerSessionSnapshot> reread = co_await rereadAfterSave()) {
            adopt({.fresh = std::move(*reread), .op = op, .matching = matching});
        }
        co_return;
    }
    // A snapshot whose claim matched no batch is not counted as a save here, so the time and the
    // exports stay as they were.
    if (adopt({.fresh = std::move(result->snapshot), .op = op, .matching = matching})) {
        state_.lastSavedAt = state_.env.get().wallNow();
        state_.exports->schedule();
    }
    if (result->needsSampleRefresh && state_.profiles) engine_->scheduleSampleSync(*this);
}

Task<void> ReviewSession::savePeopleChange(PeopleSave save) {
    requireMainThread();
    const std::shared_ptr<Operation> op = std::move(save.op);
    const Operation::Claim matching = std::move(save.matching);
    const bool learn = save.learn;
    PeopleChange change = std::move(save.change);
    if (!state_.profiles) throw AurenError::unavailable(std::string(ReviewSaveRules::noPeople));
    const std::shared_ptr<ReviewSession> keep = shared_from_this();
    // Shared between the offloaded change, which fills it, and handOver, which reads it after the
    // change has ended.
    const auto deferred = std::make_shared<DeferredSamples>();

    // Read before the change runs, so the owed samples carry the epoch in force at that time even
    // if it changes meanwhile. A missing epoch and a failed read both count as 0.
    Task<Outcome<std::int64_t>> epochReading =
        ReviewOffload::detachedResult([store = *state_.profiles](std::stop_token) -> std::int64_t {
            return store.load().forgetEpoch.value_or(0);
        });
    auto read = co_await std::move(epochReading);
    const std::int64_t* readEpoch = std::get_if<0>(&read);
    const std::int64_t epoch = readEpoch ? *readEpoch : 0;

    Task<Outcome<SpeakerSessionSnapshot>> changing =
        ReviewOffload::detachedResult([change = std::move(change), session = state_.session, store = *state_.profiles,
                        extractor = state_.extractor,
                        deferred](std::stop_token) { return change(session, store, extractor, *deferred); });
    auto changed = co_await std::move(changing);
    // Comes before the failure check, so the people are refreshed whether or not the change
    // succeeded.
    co_await reloadPeople();

    // Must run after adopt or handleFailure, because the last entry in op->batches is what ties
    // the samples to a batch; op therefore has to be set. An empty list passes no batch.
    const auto handOver = [&] {
        std::optional<std::string> batch;
        if (!op->batches.empty()) batch = op->batches.back();
        sampleSync_.owe(deferred->linkedPeople().value_or(std::set<std::string>{}), learn, epoch, batch);
    };
    if (auto* failure = std::get_if<std::exception_ptr>(&changed)) {
        std::exception_ptr thrown;
        try {
            co_await handleFailure({.error = *failure, .op = op, .matching = matching});
        } catch (...) {
            thrown = std::current_exception();
        }
        // When handleFailure returns normally, the failure is dealt with and no samples become
        // owed.
        if (!thrown) co_return;
        try {
            std::rethrow_exception(thrown);
        } catch (const AurenError& error) {
            // An incomplete error still leaves the samples owed, while other errors hand over
            // nothing. The exception is passed on in either case.
            if (error.kind() == AurenError::Kind::incomplete) handOver();
        } catch (...) {
        }
        std::rethrow_exception(thrown);
    }

    if (adopt({.fresh = std::move(std::get<0>(changed)), .op = op, .matching = matching})) {
        state_.lastSavedAt = state_.env.get().wallNow();
        state_.exports->written();
    }
    // Reached even when adopt claimed no batch, so the samples are owed regardless of that answer.
    handOver();
}

// Maps the provisional id of each split in an edit to the id of its saved line; an id already
// mapped is overwritten.
void ReviewSession::recordSplits(Operation& op, const std::vector<SpeakerEdit>& lines) {
    requireMainThread();
    if (!std::holds_alternative<Operation::Edit>(op.kind)) return;
    for (auto& [optimisticID, savedID] : ReviewSaveRules::savedSplits(op.optimistic, op.optimisticIDs, lines)) {
        state_.editIDMap[optimisticID] = std::move(savedID);
    }
}

}  // namespace auren
