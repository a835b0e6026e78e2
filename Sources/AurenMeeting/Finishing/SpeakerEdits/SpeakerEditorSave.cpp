/*
 * Saves a batch of speaker edits to a session's journal, but only while the view they were made on
 * still agrees with what is stored. Both apply methods go through `save`, which reads the run and
 * transcript first and then takes the speaker lock. Under the lock the stored state is rebuilt,
 * and each action is replayed on the caller's view and on that state side by side. A mismatch
 * throws before anything is published. People are claimed and edits appended once the whole batch
 * has passed, and `finish` runs after the lock is released.
 */
#include <algorithm>
#include <chrono>
#include <variant>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Model/SessionModel/EchoMaskStore.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/TypedName.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren {

namespace {

const Log& speakerEditorLog() {
    static const Log log("speakers");
    return log;
}

// `readRun` turns these two kinds into advice to label speakers again. An error of another kind
// passes through unchanged, since labelling again may not cure it.
bool speakerEditorIsDamage(const AurenError& error) {
    return error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete;
}

// Tells whether the edit ended up among the projection's stale edits. `reason` is written only
// when the result is true.
bool speakerEditorMarksStale(const SpeakerProjection& projection, const std::string& editID, std::string& reason) {
    const auto found = std::find_if(projection.staleEdits.begin(), projection.staleEdits.end(),
                                    [&](const StaleEdit& edit) { return edit.editID == editID; });
    if (found == projection.staleEdits.end()) return false;
    reason = found->reason;
    return true;
}

// Bundles the arguments of `save` for the locked body. Nearly all members are references, so a
// batch must not outlive the `save` call that builds it.
struct SpeakerEditorBatch {
    const std::vector<SpeakerEditAction>& actions;
    const SpeakerProjection& view;
    const std::filesystem::path& session;
    const std::string& source;
    const SpeakerEditor::SaveOptions& options;
    bool skipIfUnchanged;
    const std::optional<SpeakerEditor::RunFiles>& preloaded;
    const std::exception_ptr& preloadError;
};

// Validates one of the caller's actions against both projections; stale
// when they would not mean the same.
void speakerEditorCompareOwn(const SpeakerEditAction& action, const SpeakerProjection& seen,
                             const SpeakerProjection& current, const SpeakerEditor::Base& base) {
    if (const auto* created = std::get_if<SpeakerEditAction::NewSpeaker>(&action.value)) {
        // A name that was free in the caller's view may have been taken since. If another window
        // has already added "Anna", creating "Anna" here would meet a speaker the caller never
        // saw, so the edit is refused. A name present in both projections goes on to the
        // fingerprint check.
        if (created->name && current.speaker(*created->name) && !seen.speaker(*created->name)) {
            SpeakerEditor::refuseStale(base);
        }
    }
    if (current.fingerprint(action) != seen.fingerprint(action)) SpeakerEditor::refuseStale(base);
}

// Runs with the speaker lock held. The result is empty only when `skipIfUnchanged` is set and the
// batch leaves the labels as they were; every refusal is an exception thrown before `publish`.
std::optional<SpeakerEditor::Saved> speakerEditorLockedBody(const SpeakerEditorBatch& batch) {
    SpeakerEditor::Base base = SpeakerEditor::currentBase(batch.view, batch.session, batch.preloaded,
                                                          batch.preloadError, batch.options.profileNames,
                                                          batch.options.env);
    if (batch.options.requireCompleteJournal && !base.journal.isComplete()) {
        throw AurenError::unavailable(
            "Some speaker changes in this meeting can't be read (damaged, cut off while saving, or saved by a newer "
            "version of Murmel), so Murmel doesn't learn voices from it or use its voice suggestions. Its saved voice "
            "samples are left as they are. If you use a newer version of Murmel elsewhere, update this one.");
    }
    // `seen` follows the caller's view and `current` the stored state. Both are copies, so
    // `base.projection` stays as the "before" state for the comparison and the result below.
    SpeakerProjection seen = batch.view;
    SpeakerProjection current = base.projection;
    // All edits of one call share this id and time. Undo later picks out its edits by the batch
    // id, so separate ids would make it take back only part of the call.
    const std::string batchID = newUUIDString();
    const Date at = SpeakerEditor::batchTime(batch.options.env);

    const std::vector<SpeakerEditAction> cleaned = SpeakerEditor::cleaned(batch.actions);
    const auto marked = current.fanningOutMarked(cleaned);
    std::vector<SpeakerEditAction> markedActions;
    for (const auto& entry : marked) markedActions.push_back(entry.action);
    // Fanning out depends on the projection, so the same actions can expand differently on the two
    // states. The lists must match in content and order; otherwise the batch would touch something
    // the caller did not see.
    if (seen.fanningOut(cleaned) != markedActions) SpeakerEditor::refuseStale(base);

    std::vector<SpeakerEdit> edits;
    bool hasRevert = false;
    for (const auto& entry : marked) {
        const SpeakerEditAction& action = entry.action;
        // Entries added by the fan-out skip this check, because they are not the caller's own; the
        // list comparison above has already covered them.
        if (!entry.added) speakerEditorCompareOwn(action, seen, current, base);
        // Taken before the action is applied, so the journal records the state the edit was meant
        // for.
        const std::optional<std::string> expected = current.fingerprint(action);
        const auto* revert = std::get_if<SpeakerEditAction::Revert>(&action.value);
        if (revert) {
            hasRevert = true;
            // An edit may have been reverted or gone stale since the view was made, so its status
            // must be equal on both sides before it is reverted.
            if (SpeakerEditor::status(revert->editID, seen) != SpeakerEditor::status(revert->editID, current)) {
                SpeakerEditor::refuseStale(base);
            }
        }
        const std::string id = newUUIDString();
        // The action is tried on a new projection. If that marks the new edit stale, the call
        // fails with the reason, and earlier edits of the batch are dropped too because nothing
        // has been written yet.
        SpeakerProjection next = current.applying(action, id);
        if (std::string reason; speakerEditorMarksStale(next, id, reason)) {
            throw SpeakerEditor::refusal(action, reason, current);
        }
        // A revert can bring other edits into or out of effect. It is accepted only if the edit it
        // names is the sole one taken out.
        if (revert && !SpeakerEditor::revertTakesOutOnly(revert->editID, current, next)) {
            throw AurenError::invalidInput(
                "Undoing that change would also change which later speaker changes apply, so nothing was undone. "
                "Undo the newer changes first.");
        }
        edits.push_back(SpeakerEdit{1, id, base.run.id, at, batch.source, action, expected, batchID});
        // Both projections advance with the same edit id, so the next action is compared on states
        // that include the ones before it. With a rename followed by a merge, the merge is checked
        // against the renamed speakers on both sides.
        current = std::move(next);
        seen = seen.applying(action, id);
    }

    // The comparison is of the final labels with the first ones, so edits that cancel each other
    // out are skipped as well. A batch with a revert is saved even if the labels come out equal.
    if (batch.skipIfUnchanged && !hasRevert && SpeakerEditor::sameLabels(current, base.projection)) {
        speakerEditorLog().info("Session %{public}s: a speaker change of %{public}ld edits changes nothing; not saved",
                                {base.run.sessionID, std::to_string(edits.size())});
        return std::nullopt;
    }
    // Must come before `publish`: if a person is gone or renamed, the exception leaves the journal
    // without these edits.
    SpeakerEditor::claimPeople(batch.options.requirePeople, batch.options.createdHere, batch.options.profiles, at);
    SpeakerEditor::publish(edits, batch.session, batch.options.env);
    speakerEditorLog().info("Session %{public}s: saved %{public}ld speaker edits (batch %{public}s, run %{public}s)",
                            {base.run.sessionID, std::to_string(edits.size()), batchID, base.run.id});
    return SpeakerEditor::Saved{std::move(edits), std::move(base.journal), base.run.sessionID,
                                std::move(base.projection), std::move(current)};
}

}  // namespace

// Rounds down to whole seconds, so 12:00:07.9 becomes 12:00:07.
Date SpeakerEditor::batchTime(const SystemEnv& env) {
    return std::chrono::floor<std::chrono::seconds>(env.wallNow());
}

// Never returns normally. Callers depend on that and carry on after the call as if the check had
// passed.
void SpeakerEditor::refuseStale(const Base& base) {
    speakerEditorLog().notice("Session %{public}s: refused a speaker edit made on an outdated view of run %{public}s",
                              {base.run.sessionID, base.run.id});
    throw StaleSpeakerView();
}

SpeakerEditResult SpeakerEditor::apply(const std::vector<SpeakerEditAction>& actions, const SpeakerProjection& view,
                                       const std::filesystem::path& session, const std::string& source,
                                       bool regenerateExports, const SaveOptions& options) {
    requireActions(actions);
    // Without skipping, the body always returns what it wrote.
    const Saved saved = save(actions, view, session, source, options, false).value();
    return finish(saved, session, regenerateExports, options.profileNames, options.profiles, options.env);
}

// An empty result means nothing was saved, and `finish` is not run for it, so `regenerateExports`
// has no effect then.
std::optional<SpeakerEditResult> SpeakerEditor::applyUnlessUnchanged(const std::vector<SpeakerEditAction>& actions,
                                                                     const SpeakerProjection& view,
                                                                     const std::filesystem::path& session,
                                                                     const std::string& source,
                                                                     bool regenerateExports,
                                                                     const SaveOptions& options) {
    requireActions(actions);
    const std::optional<Saved> saved = save(actions, view, session, source, options, true);
    if (!saved) return std::nullopt;
    return finish(*saved, session, regenerateExports, options.profileNames, options.profiles, options.env);
}

void SpeakerEditor::requireActions(const std::vector<SpeakerEditAction>& actions) {
    if (actions.empty()) throw AurenError::invalidInput("There is no speaker change to save.");
}

// Rename and NewSpeaker are the actions whose names are checked here. `save` calls this before it
// reads files or waits for the lock, so a bad name fails early.
void SpeakerEditor::requireValidNames(const std::vector<SpeakerEditAction>& actions) {
    for (const auto& action : actions) {
        if (const auto* rename = std::get_if<SpeakerEditAction::Rename>(&action.value)) {
            requireValidName(rename->name);
        } else if (const auto* created = std::get_if<SpeakerEditAction::NewSpeaker>(&action.value)) {
            requireValidName(created->name);
        }
    }
}

// Only blank text is refused; the value is not compared with the two sources the message mentions.
void SpeakerEditor::requireSource(const std::string& source) {
    if (Unicode::isBlank(source)) throw AurenError::invalidInput("A speaker edit needs a source (app or cli).");
}

// Loads a run with the transcript it was made from and checks that they fit together. Damage in
// either becomes an `unavailable` error that tells the user to label again.
SpeakerEditor::RunFiles SpeakerEditor::readRun(const std::string& runID, const std::filesystem::path& session,
                                               const SystemEnv& env) {
    RunFiles files;
    try {
        files.run = SessionSpeakerStore::readRun(runID, session, env);
    } catch (const AurenError& error) {
        if (!speakerEditorIsDamage(error)) throw;
        throw AurenError::unavailable("The speaker labels are missing or damaged. Label speakers again.");
    }
    try {
        // The id comes from the run, not from whichever transcript the session uses now, because
        // the run's spans refer to that one.
        files.transcript = SessionFiles::transcript(files.run.transcriptID, session, env);
    } catch (const AurenError& error) {
        if (!speakerEditorIsDamage(error)) throw;
        throw AurenError::unavailable(
            "The transcript the speaker labels were made from is missing or damaged. Label speakers again.");
    }
    if (auto problem = SpeakerSessionSnapshot::spanProblem(files.run, files.transcript)) {
        throw AurenError::unavailable(*problem + " Label speakers again.");
    }
    return files;
}

// Rebuilds the stored state that a view is checked against; call it with the speaker lock held so
// that the head and journal can't change before the new edits are appended. The view must be of
// the head run and have the same echo mask as the session, or it is refused as stale.
SpeakerEditor::Base SpeakerEditor::currentBase(const SpeakerProjection& view, const std::filesystem::path& session,
                                               const std::optional<RunFiles>& preloaded,
                                               const std::exception_ptr& preloadError,
                                               const std::map<std::string, std::string>& profileNames,
                                               const SystemEnv& env) {
    const auto head = SessionSpeakerStore::readHead(session, env);
    if (!head) throw AurenError::unavailable("This meeting has no speaker labels to edit yet. Label speakers first.");
    if (head->runID != view.runID) {
        speakerEditorLog().notice("Refused a speaker edit made on run %{public}s; the head is now run %{public}s",
                                  {view.runID, head->runID});
        throw StaleSpeakerView();
    }
    const SessionManifest manifest = SessionArchive::readManifest(session, env);
    const EchoMaskStore::Usable echo = EchoMaskStore::usableWithIdentity(session, manifest, env);
    if (echo.mask != view.acousticEcho()) {
        speakerEditorLog().notice(
            "Refused a speaker edit made on a view with another acoustic echo mask than the one saved now");
        throw StaleSpeakerView();
    }
    // The preload error waits until here so that an outdated view is reported as stale. If its old
    // run can no longer be read but a newer one is the head, the user needs a reload, not a new
    // labelling.
    if (preloadError) std::rethrow_exception(preloadError);
    if (!preloaded) throw AurenError::unavailable("The speaker labels are missing or damaged. Label speakers again.");
    // The preloaded run can be used because the head check above showed it is still the current
    // one. The journal is read here, under the lock, as other writers may have added to it since
    // the preload.
    Base base{preloaded->run, SessionSpeakerStore::readEdits(session, env), {}};
    base.projection = SpeakerProjection::make(base.run, preloaded->transcript, base.journal.edits, std::nullopt,
                                              profileNames, view.acousticEcho(), true);
    return base;
}

std::optional<SpeakerEditor::Saved> SpeakerEditor::save(const std::vector<SpeakerEditAction>& actions,
                                                        const SpeakerProjection& view,
                                                        const std::filesystem::path& session,
                                                        const std::string& source, const SaveOptions& options,
                                                        bool skipIfUnchanged) {
    requireSource(source);
    requireValidNames(actions);
    std::optional<RunFiles> preloaded;
    std::exception_ptr preloadError;
    try {
        // Reading before the lock is taken shortens the time it is held. Any exception is kept for
        // `currentBase`, which first decides whether the view is stale.
        preloaded = readRun(view.runID, session, options.env);
    } catch (...) {
        preloadError = std::current_exception();
    }
    const SpeakerEditorBatch batch{actions, view, session, source, options, skipIfUnchanged, preloaded, preloadError};
    return SessionArchive::withSpeakerLock(session, SpeakerEditor::lockWait, options.env,
                                           [&] { return speakerEditorLockedBody(batch); });
}

void SpeakerEditor::publish(const std::vector<SpeakerEdit>& edits, const std::filesystem::path& session,
                            const SystemEnv& env) {
    // The exports are marked before the edits are appended. If the work stops between the two
    // calls, a needless rewrite is owed; in the reverse order, saved edits could leave old exports
    // with no mark.
    SessionExports::markRewriteOwed(session, env);
    SessionSpeakerStore::appendEdits(edits, session, env);
}

// Checks that each required person still exists under the name the user chose, then marks them as
// used. The name must match exactly, so a rename in another window is refused.
void SpeakerEditor::claim(SpeakerProfileDatabase& database, const std::map<std::string, std::string>& requirePeople,
                          const std::set<std::string>& createdHere, Date at) {
    for (const auto& [id, name] : requirePeople) {  // ascending id order
        const auto person = std::find_if(database.profiles.begin(), database.profiles.end(),
                                         [&](const SpeakerProfile& profile) { return profile.id == id; });
        if (person == database.profiles.end()) {
            throw AurenError::unavailable(
                "That person is no longer in Murmel (another window forgot or merged them); reload and choose a name "
                "again.");
        }
        if (person->displayName != name) {
            throw AurenError::unavailable(
                "That person was renamed in another Murmel window; reload and choose the name again.");
        }
        // People created in this same operation keep their `lastUsedAt` and `provisional` values;
        // only those who existed before are updated.
        if (!createdHere.contains(id)) {
            person->lastUsedAt = at;
            person->provisional.reset();
        }
    }
}

void SpeakerEditor::claimPeople(const std::map<std::string, std::string>& requirePeople,
                                const std::set<std::string>& createdHere, const SpeakerProfileStore* profiles,
                                Date at) {
    // `profiles` may be null, in which case the people are not checked at all.
    if (requirePeople.empty() || !profiles) return;
    profiles->update([&](SpeakerProfileDatabase& database) { claim(database, requirePeople, createdHere, at); });
}

}  // namespace auren
