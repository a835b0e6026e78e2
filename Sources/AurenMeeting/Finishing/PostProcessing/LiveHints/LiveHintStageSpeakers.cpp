/*
 * Turns live hints that name speakers into speaker edits on a finished transcript, and tells
 * whether applying the hints would still change anything. Both paths load a speaker snapshot of
 * the session, work out the protected speakers and build an action plan from the hints against
 * that snapshot's projection. The saving path drops renames of protected speakers and hands the
 * rest to the speaker editor, reporting problems as text in a SpeakerOutcome. The checking path
 * writes nothing here and answers true whenever it can't tell. Changes to the protection or
 * matching rules affect both paths.
 */
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/LiveHints/LiveHintStage.hpp"

#include <chrono>
#include <map>
#include <utility>
#include <variant>

#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintStore.hpp"
#include "AurenMeeting/Live/LiveHints/LiveHintsSpeakerActionPlan.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/StaleSpeakerView.hpp"
#include "AurenMeeting/Finishing/SpeakerEdits/SpeakerEditor.hpp"

namespace auren::LiveHintStage {

namespace {

// Used both when the snapshot has no projection and when its transcript is not the one the caller
// passed in.
const char* const liveNoLabelsProblem =
    "Live speaker names could not be applied because this transcript has no speaker labels.";

bool liveNamesSpeaker(const LiveHint& hint) {
    return std::holds_alternative<LiveHint::Action::NameSpeaker>(hint.action.value);
}

// The pointer refers into `action`, so it is valid only while that action lives; it is null for
// any other kind of action.
const SpeakerEditAction::Rename* liveRename(const SpeakerEditAction& action) {
    return std::get_if<SpeakerEditAction::Rename>(&action.value);
}

// The plan's actions without the renames of protected speakers.
std::vector<SpeakerEditAction> liveKeptActions(const std::vector<SpeakerEditAction>& actions,
                                               const std::set<std::string>& protectedIDs) {
    // Actions that are not renames pass through untouched, and the order of the plan is kept.
    std::vector<SpeakerEditAction> kept;
    for (const SpeakerEditAction& action : actions) {
        const auto* rename = liveRename(action);
        if (rename != nullptr && protectedIDs.contains(rename->speakerID)) continue;
        kept.push_back(action);
    }
    return kept;
}

std::string liveAppliedNamesNote(std::size_t count) {
    return "Applied " + std::to_string(count) + (count == 1 ? " live speaker name." : " live speaker names.");
}

// Steps 1 to 7 of saving the speaker names; every failure is thrown.
SpeakerOutcome liveSavedNames(const std::vector<LiveHint>& hints, const std::filesystem::path& session,
                              const Transcript& transcript, const SpeakerProfileStore* profiles,
                              const SystemEnv& env) {
    std::map<std::string, std::string> profileNames;
    // Without a profile store, recognition counts as allowed and no profile names are given to the
    // snapshot.
    bool recognition = true;
    if (profiles != nullptr) {
        profileNames = VoiceProfileService::profileNames(*profiles);
        recognition = VoiceProfileService::recognitionAllowed(*profiles);
    }
    // The names read above go into this load and again into the save options, so the projection
    // that is planned against and the save work from the same profile names.
    const auto snapshot = SpeakerSessionSnapshot::load(session, profileNames, recognition, env);
    // The session may hold another transcript than the caller's, and its speaker labels would then
    // not belong to the caller's transcript. The id check comes first and stops before any plan is
    // made.
    if (snapshot.transcript.id != transcript.id || !snapshot.projection) {
        return SpeakerOutcome{std::nullopt, std::string(liveNoLabelsProblem)};
    }
    const SpeakerProjection& projection = *snapshot.projection;
    const auto protectedIDs = protectedSpeakers(snapshot.journal, projection.appliedEditIDs, projection);
    const auto plan = LiveHints::speakerActionPlan(hints, projection, snapshot.transcript);
    // Holds a sentence rather than a count, and is empty when every name was matched. It goes
    // along with each outcome below, so a partly matched set of hints can both save names and
    // report a problem.
    const auto unmatched = unmatchedSpeakerProblem(plan.unmatched);
    const auto kept = liveKeptActions(plan.actions, protectedIDs);
    if (kept.empty()) {
        // An empty plan with no unmatched count would otherwise give a silent outcome, so it gets
        // its own message. When the plan had actions but all were renames of protected speakers,
        // nothing is wrong and only a possible unmatched problem is returned.
        if (plan.actions.empty() && !unmatched) {
            return SpeakerOutcome{std::nullopt, "Live speaker names could not be matched to the final speaker labels."};
        }
        return SpeakerOutcome{std::nullopt, unmatched};
    }
    SpeakerEditor::SaveOptions options{.env = env};
    options.profileNames = profileNames;
    options.profiles = profiles;
    const auto result = SpeakerEditor::applyUnlessUnchanged(kept, projection, session, "live", false, options);
    // An empty result means the editor saved no change, so there is no note about applied names;
    // unmatched hints are still reported.
    if (!result) return SpeakerOutcome{std::nullopt, unmatched};
    return SpeakerOutcome{liveAppliedNamesNote(kept.size()), unmatched};
}

// Whether a rename not yet protected would change what the projection shows.
bool liveRenamePending(const SpeakerEditAction::Rename& rename, const SpeakerProjection& projection) {
    // The first projected speaker with the same id decides. If it shows "Speaker 1", a rename to
    // "Anna" is pending; once it shows "Anna", the same rename is not. A rename without a name
    // counts as pending for a speaker that is found.
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        if (speaker.id != rename.speakerID) continue;
        return !rename.name || *rename.name != speaker.name;
    }
    // The projection doesn't show this speaker: setting a name would be a change, clearing one
    // would not.
    return rename.name.has_value();
}

// Mirrors the checks of `liveSavedNames` without saving. Whatever stops it from comparing names,
// such as a failed load, another transcript, a missing projection or an unmatched hint, counts as
// pending work; false needs a full plan whose unprotected renames are all shown already.
bool liveSpeakerWorkPending(const std::vector<LiveHint>& hints, const std::filesystem::path& session,
                            const Transcript& transcript, const SystemEnv& env) {
    std::optional<SpeakerSessionSnapshot> snapshot;
    try {
        // This check gets no profile store, so it loads with no profile names and with recognition
        // allowed.
        snapshot = SpeakerSessionSnapshot::load(session, {}, true, env);
    } catch (...) {
        return true;
    }
    if (snapshot->transcript.id != transcript.id || !snapshot->projection) return true;
    const SpeakerProjection& projection = *snapshot->projection;
    const auto protectedIDs = protectedSpeakers(snapshot->journal, projection.appliedEditIDs, projection);
    const auto plan = LiveHints::speakerActionPlan(hints, projection, snapshot->transcript);
    if (plan.unmatched > 0 || plan.actions.empty()) return true;
    for (const SpeakerEditAction& action : plan.actions) {
        const auto* rename = liveRename(action);
        // Renames of protected speakers are dropped when saving, so they must not count as
        // pending; otherwise the work would never be seen as finished.
        if (rename == nullptr || protectedIDs.contains(rename->speakerID)) continue;
        if (liveRenamePending(*rename, projection)) return true;
    }
    return false;
}

}  // namespace

// Finds the speakers whose names live hints must leave alone: those renamed by an edit that the
// projection has applied, along with everyone grouped with them. Who or what made the edit is not
// looked at.
std::set<std::string> protectedSpeakers(const EditJournal& journal, const std::vector<std::string>& applied,
                                        const SpeakerProjection& projection) {
    const std::set<std::string> appliedIDs(applied.begin(), applied.end());
    std::set<std::string> result;
    for (const SpeakerEdit& edit : journal.edits) {
        // A journal edit missing from the applied list has no effect on the projection, so it
        // protects nobody.
        if (!appliedIDs.contains(edit.id)) continue;
        if (const auto* rename = liveRename(edit.action)) result.insert(rename->speakerID);
    }
    // Protection spreads over a whole projected speaker. If an applied edit renamed "S2" and a
    // projected speaker has the members "S1" and "S2", both ids end up protected, so a live rename
    // aimed at "S1" can't replace the name either.
    for (const ProjectedSpeaker& speaker : projection.speakers) {
        bool touched = false;
        for (const std::string& member : speaker.memberIDs) touched = touched || result.contains(member);
        if (touched) result.insert(speaker.memberIDs.begin(), speaker.memberIDs.end());
    }
    return result;
}

std::optional<std::string> unmatchedSpeakerProblem(std::int64_t unmatched) {
    // Zero and negative counts mean no problem. A count of 1 gives "1 live speaker name could not
    // be matched", and 3 gives "3 live speaker names could not be matched".
    if (unmatched < 1) return std::nullopt;
    return std::to_string(unmatched) + (unmatched == 1 ? " live speaker name" : " live speaker names") +
           " could not be matched to the final speaker labels.";
}

// Makes one attempt and turns every exception into a value. No outcome at all comes back only when
// the speaker view was stale and `retrying` is true, which lets the caller tell "try again" from a
// final result. With `retrying` false, a stale view becomes an ordinary problem text.
std::optional<SpeakerOutcome> applySpeakersOnce(const std::vector<LiveHint>& hints,
                                                const std::filesystem::path& session, const Transcript& transcript,
                                                const SpeakerProfileStore* profiles, bool retrying,
                                                const SystemEnv& env) {
    try {
        return liveSavedNames(hints, session, transcript, profiles, env);
    } catch (const StaleSpeakerView& error) {
        if (retrying) return std::nullopt;
        return SpeakerOutcome{std::nullopt, std::string("Live speaker names could not be saved: ") + error.what()};
    } catch (...) {
        return SpeakerOutcome{std::nullopt,
                              "Live speaker names could not be saved: " + errorDescription(std::current_exception())};
    }
}

// Text hints are checked first, by a trial run whose result is only counted, and speaker names
// after that. Any exception, such as one from an unreadable hint file, gives true, so a failure
// leads to another attempt rather than to skipped hints.
bool hasPendingWork(const std::filesystem::path& session, const Transcript& transcript, const SystemEnv& env) {
    try {
        const LiveHintFile file = LiveHintStore::read(session, env);
        Transcript base = transcript;
        // A transcript with `fixedFrom` set is checked through the revision it was made from, so
        // that the text hints are tried on the text before the fixes. The speaker check below
        // still uses the transcript passed in.
        if (transcript.fixedFrom) base = SessionFiles::transcript(*transcript.fixedFrom, session, env);
        const auto now = env.wallNow();
        const auto applied = LiveHints::applyingText(file.hints, base, now);
        // Unmatched text hints count as pending too, not just those that would apply.
        if (applied.applied > 0 || applied.unmatched > 0) return true;
        bool naming = false;
        for (const LiveHint& hint : file.hints) naming = naming || liveNamesSpeaker(hint);
        // Without a hint that names a speaker, the snapshot need not be loaded at all.
        if (!naming) return false;
        return liveSpeakerWorkPending(file.hints, session, transcript, env);
    } catch (...) {
        return true;
    }
}

}  // namespace auren::LiveHintStage
