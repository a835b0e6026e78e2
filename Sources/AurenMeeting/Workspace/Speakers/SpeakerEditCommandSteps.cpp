/*
 * Saves, undoes and rejects speaker edits on a loaded session, reports the outcome in English and
 * hands the follow-up work to finishChange. Save, undo and reject take the sample owners first,
 * run SpeakerEditor inside finishingUnfinished, report, finish, and return the new snapshot. When
 * the editor finds nothing to change, save and reject end in nothingChanged, whose outcome carries
 * no snapshot. The sentences are built from the loaded view, which has to show the speakers as
 * they stood before the edit.
 */
#include <exception>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Workspace/People/VoiceProfileLinking.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"
#include "AurenMeeting/Workspace/Speakers/SpeakerEditCommand.hpp"

namespace auren::SpeakerEditCommand {

namespace {

const char* const editCommandNothingToChange = "Nothing to change; the speaker labels already look like that.";

}  // namespace

// Still runs finishChange although no edit was written, passing on whether an export rewrite is
// owed. Here that call sits inside finishingUnfinished too, whereas the other paths make it after
// the wrapped edit has returned.
Outcome Steps::nothingChanged(const Owners& owners) const {
    report(Message::output(editCommandNothingToChange));
    const bool owed = SessionExports::rewriteOwed(loaded.session, env);
    finishingUnfinished(owners, [&] { finishChange(true, owed, owners, loaded.snapshot.diagnostics()); });
    return Outcome{false, std::nullopt};
}

Outcome Steps::save(const std::vector<SpeakerEditAction>& actions) const {
    // Taken before the editor runs, so that it describes the state before this save.
    const Owners owners = sampleOwners();
    SpeakerEditor::SaveOptions options{.env = env};
    options.profileNames = loaded.people;
    options.profiles = &loaded.store;
    std::optional<SpeakerEditResult> result = finishingUnfinished(owners, [&] {
        return SpeakerEditor::applyUnlessUnchanged(actions, loaded.view, loaded.session, std::string(source), false,
                                                   options);
    });
    if (!result) return nothingChanged(owners);
    // Points into the result, so the sentences have to be built before the snapshot is moved out
    // at the end.
    const SpeakerProjection* after = result->snapshot.projection ? &*result->snapshot.projection : nullptr;
    for (const SpeakerEditAction& action : actions) {
        report(Message::output(describe(action, loaded.view, after, std::nullopt, loaded.people)));
    }
    // Joins what the edit reported with what loading had already reported, so neither set is lost.
    const SpeakerSnapshotDiagnostics diagnostics = result->diagnostics.merging(loaded.snapshot.diagnostics());
    finishChange(result->needsSampleRefresh, true, owners, diagnostics);
    return Outcome{true, std::move(result->snapshot)};
}

Outcome Steps::undo() const {
    const std::vector<SpeakerEdit> batch = newestBatch();
    const Owners owners = sampleOwners();
    std::optional<SpeakerEditResult> result = finishingUnfinished(owners, [&] {
        return SpeakerEditor::undoLast(loaded.view, loaded.session, std::string(source), false, &loaded.store, env);
    });
    std::vector<std::string> lines;
    for (const SpeakerEdit& edit : batch) {
        // There is no projection to pass as the later state; the edit id lets describe find a
        // split's second part in the loaded view, where the split is still in effect.
        lines.push_back(describe(edit.action, loaded.view, nullptr, edit.id, loaded.people));
    }
    if (lines.empty()) {
        report(Message::output("Undid the last speaker change."));
    } else if (lines.size() == 1) {
        report(Message::output("Undid: " + lines.front()));
    } else {
        std::string text = "Undid " + std::to_string(lines.size()) + " changes:";
        for (const std::string& line : lines) text += " " + line;
        report(Message::output(text));
    }
    // Counts the edits that were stale in the loaded view and are listed as reverted in the new
    // projection. With stale e1 and e2 and reverted e2 and e5, kept is 1. As a set, stale counts a
    // repeated id once; without a projection kept stays 0 and no note appears.
    std::set<std::string> stale;
    for (const StaleEdit& edit : loaded.view.staleEdits) stale.insert(edit.editID);
    std::size_t kept = 0;
    if (result->snapshot.projection) {
        const auto& reverted = result->snapshot.projection->revertedEditIDs;
        const std::set<std::string> revertedIDs(reverted.begin(), reverted.end());
        for (const std::string& id : stale) kept += revertedIDs.contains(id) ? 1 : 0;
    }
    if (kept == 1) {
        report(Message::note("1 earlier speaker change that could not be applied stays out of effect; undo does not "
                             "bring it back."));
    } else if (kept > 1) {
        report(Message::note(std::to_string(kept) +
                             " earlier speaker changes that could not be applied stay out of effect; undo does not "
                             "bring them back."));
    }
    const SpeakerSnapshotDiagnostics diagnostics = result->diagnostics.merging(loaded.snapshot.diagnostics());
    finishChange(result->needsSampleRefresh, true, owners, diagnostics);
    return Outcome{true, std::move(result->snapshot)};
}

// Collects, in journal order, the edits that undo will name; an empty result makes undo fall back
// to its general sentence.
std::vector<SpeakerEdit> Steps::newestBatch() const {
    std::vector<SpeakerEdit> batch;
    if (!loaded.view.lastUndoableBatchID) return batch;
    const auto& applied = loaded.view.appliedEditIDs;
    const std::set<std::string> appliedIDs(applied.begin(), applied.end());
    for (const SpeakerEdit& edit : loaded.snapshot.journal.edits) {
        if (edit.baseRunID != loaded.view.runID) continue;
        // An edit without a batch id forms a batch of its own, known by its edit id.
        if (edit.batchID.value_or(edit.id) != *loaded.view.lastUndoableBatchID) continue;
        // Edits of the batch that are not in effect are left out, so the message does not claim to
        // undo them.
        if (!appliedIDs.contains(edit.id)) continue;
        batch.push_back(edit);
    }
    return batch;
}

Outcome Steps::reject(const std::string& speakerID, const std::string& profileID) const {
    const Owners owners = sampleOwners();
    SpeakerEditor::SaveOptions options{.env = env};
    options.profileNames = VoiceProfileService::profileNames(loaded.store);
    options.profiles = &loaded.store;
    const std::vector<SpeakerEditAction> actions{SpeakerEditAction{SpeakerEditAction::RejectProfile{speakerID, profileID}}};
    std::optional<SpeakerEditResult> result = finishingUnfinished(owners, [&] {
        return SpeakerEditor::applyUnlessUnchanged(actions, loaded.view, loaded.session,
                                                   std::string(VoiceProfileService::editSource()), true, options);
    });
    if (!result) return nothingChanged(owners);
    const SpeakerProjection* after = result->snapshot.projection ? &*result->snapshot.projection : nullptr;
    report(Message::output("Marked " + speaker(speakerID, loaded.view, after) + " as not " +
                           person(profileID, loaded.people) + "."));
    const SpeakerSnapshotDiagnostics diagnostics =
        result->snapshot.diagnostics().merging(loaded.snapshot.diagnostics());
    // Unlike save, which follows needsSampleRefresh, a rejection passes fixed flags: true for the
    // sample refresh and false where save passes true.
    finishChange(true, false, owners, diagnostics);
    return Outcome{true, std::move(result->snapshot)};
}

// Does not return normally: it ends by throwing either the given error or the one that
// refreshSamples raised, which then takes precedence.
void Steps::finishUnfinishedSave(const AurenError& error, const Owners& owners) const {
    const auto extractor = makeExtractor ? makeExtractor(loaded.session) : nullptr;
    std::exception_ptr thrown;
    try {
        VoiceProfileService::refreshSamples(AurenError::incomplete(error.what()), loaded.session, extractor.get(),
                                            loaded.store, env, stop);
    } catch (...) {
        // Held back so that noteRemovedSamples runs whether or not the refresh failed.
        thrown = std::current_exception();
    }
    noteRemovedSamples(owners);
    if (!thrown) throw error;
    std::rethrow_exception(thrown);
}

}  // namespace auren::SpeakerEditCommand
