/*
 * Undoes the last undoable batch by appending reverts to the journal; no entry is removed.
 * `undoLast` reads the run before locking, then rebuilds the stored state under the speaker lock,
 * has `planUndo` work out the reverts, and publishes them. The plan is built on a scratch
 * projection, so a refusal at any point leaves the journal as it was.
 */
#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace {

const Log& speakerUndoLog() {
    static const Log log("speakers");
    return log;
}

// The ids of `ids` that are (or, with `keep` false, are not) in `set`, in order.
std::vector<std::string> speakerUndoFiltered(const std::vector<std::string>& ids,
                                             const std::unordered_set<std::string>& set, bool keep) {
    std::vector<std::string> result;
    std::copy_if(ids.begin(), ids.end(), std::back_inserter(result),
                 [&](const std::string& id) { return set.contains(id) == keep; });
    return result;
}

}  // namespace

// Writes nothing itself. The view and the stored state must agree on which batch is last and on
// which of its edits are in effect.
SpeakerEditor::UndoPlan SpeakerEditor::planUndo(const SpeakerProjection& view, const Base& base,
                                                const std::string& source, Date at) {
    const SpeakerProjection& current = base.projection;
    // With nothing to undo on either side the request is simply invalid. If only the view still
    // shows a batch, it was undone or replaced elsewhere, so the view is stale.
    if (!current.lastUndoableBatchID) {
        if (!view.lastUndoableBatchID) throw AurenError::invalidInput("There is no speaker change to undo.");
        refuseStale(base);
    }
    if (view.lastUndoableBatchID != current.lastUndoableBatchID) refuseStale(base);

    UndoPlan plan;
    plan.batchKey = *current.lastUndoableBatchID;
    std::unordered_set<std::string> batchIDs;
    for (const SpeakerEdit& edit : base.journal.edits) {
        // An edit without a batch id counts as a batch of its own, keyed by its edit id. Edits
        // made on another run are left out even if the key matches.
        if (edit.baseRunID == base.run.id && edit.batchID.value_or(edit.id) == plan.batchKey) batchIDs.insert(edit.id);
    }
    // Only edits now in effect need a revert; stale or already reverted ones of the batch are not
    // in `appliedEditIDs`.
    const std::vector<std::string> undone = speakerUndoFiltered(current.appliedEditIDs, batchIDs, true);
    if (undone.empty() || speakerUndoFiltered(view.appliedEditIDs, batchIDs, true) != undone) refuseStale(base);
    // The ids that must remain in effect, in order, once the undo is done; the final check
    // compares against exactly this list.
    const std::vector<std::string> others =
        speakerUndoFiltered(current.appliedEditIDs, std::unordered_set<std::string>(undone.begin(), undone.end()), false);
    const std::unordered_set<std::string> otherSet(others.begin(), others.end());

    // Each pass reverts its targets; the edits that come back into effect
    // without them are the next pass's targets.
    SpeakerProjection scratch = current;
    const std::string batchID = newUUIDString();
    std::vector<std::string> targets = undone;
    // With a, b and c applied and c undone, `others` is a, b. If reverting c revives an older
    // stale edit d, the next pass reverts d too. The count stops a runaway loop: with an
    // `editCount` of 5, no pass starts once there are 6 reverts.
    while (!targets.empty() && current.editCount >= static_cast<std::int64_t>(plan.reverts.size())) {
        for (const std::string& target : targets) {
            const SpeakerEditAction action{SpeakerEditAction::Revert{target}};
            const std::string id = newUUIDString();
            SpeakerProjection next = scratch.applying(action, id);
            const auto stale = std::find_if(next.staleEdits.begin(), next.staleEdits.end(),
                                            [&](const StaleEdit& edit) { return edit.editID == id; });
            if (stale != next.staleEdits.end()) throw refusal(action, stale->reason, scratch);
            // The fingerprint must come from `scratch` before it moves on to `next`, as it
            // describes the state this revert applies to.
            plan.reverts.push_back(
                SpeakerEdit{1, id, base.run.id, at, source, action, scratch.fingerprint(action), batchID});
            scratch = std::move(next);
        }
        targets = speakerUndoFiltered(scratch.appliedEditIDs, otherSet, false);
    }
    // Catches an edit outside the batch that dropped out or changed place, and also a loop that
    // stopped at its limit with targets left.
    if (scratch.appliedEditIDs != others) {
        throw AurenError::invalidInput(
            "Undoing the last change would also change which other speaker changes apply, so nothing was undone. "
            "Change the speakers directly instead (for example, rename one).");
    }
    plan.undone = undone.size();
    plan.after = std::move(scratch);
    return plan;
}

SpeakerEditResult SpeakerEditor::undoLast(const SpeakerProjection& view, const std::filesystem::path& session,
                                          const std::string& source, bool regenerateExports,
                                          const SpeakerProfileStore* profiles, const SystemEnv& env) {
    requireSource(source);
    std::optional<RunFiles> preloaded;
    std::exception_ptr preloadError;
    try {
        preloaded = readRun(view.runID, session, env);
    } catch (...) {
        preloadError = std::current_exception();
    }
    // `finish` runs after this call, outside the lock.
    const Saved saved = SessionArchive::withSpeakerLock(session, lockWait, env, [&] {
        Base base = currentBase(view, session, preloaded, preloadError, {}, env);
        UndoPlan plan = planUndo(view, base, source, batchTime(env));
        // Refers into `base.run`, which stays intact when the journal and projection are moved out
        // below.
        const std::string& sessionID = base.run.sessionID;
        if (plan.reverts.size() > plan.undone) {
            speakerUndoLog().info("Session %{public}s: the undo also keeps %{public}ld earlier stale edits out of effect",
                                  {sessionID, std::to_string(plan.reverts.size() - plan.undone)});
        }
        publish(plan.reverts, session, env);
        // `front()` has an element here because `planUndo` refuses a batch with nothing in effect.
        // The log must also come before the reverts are moved into the result.
        speakerUndoLog().info("Session %{public}s: undid batch %{public}s with %{public}ld reverts (batch %{public}s)",
                              {sessionID, plan.batchKey, std::to_string(plan.reverts.size()),
                               plan.reverts.front().batchID.value_or("")});
        return Saved{std::move(plan.reverts), std::move(base.journal), sessionID, std::move(base.projection),
                     std::move(plan.after)};
    });
    return finish(saved, session, regenerateExports, {}, profiles, env);
}

}  // namespace auren
