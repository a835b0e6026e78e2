// SpeakerAnalysis::publish and its notes: a new run made the head without
// losing the edits of the previous one.

#include <chrono>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/PostProcessingMessages.hpp"
#include "AurenCore/Text/Joined.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerLabelsSummary.hpp"
#include "AurenStorage/Session/SessionArchive.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::SpeakerAnalysis {

namespace {

constexpr std::chrono::seconds publishSpeakerLockWait{2};

std::string publishCounted(std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The speaker an identity action names; nothing for every other kind.
const std::string* publishIdentitySpeaker(const SpeakerEditAction& action) {
    // The returned pointer refers into `action`, so it is valid only while that action lives.
    if (const auto* rename = std::get_if<SpeakerEditAction::Rename>(&action.value)) return &rename->speakerID;
    if (const auto* link = std::get_if<SpeakerEditAction::LinkProfile>(&action.value)) return &link->speakerID;
    if (const auto* reject = std::get_if<SpeakerEditAction::RejectProfile>(&action.value)) return &reject->speakerID;
    return nullptr;
}

}  // namespace

PublishOutcome publish(const PublishRequest& request) {
    const SpeakerRunBuilder::Result& result = request.result;
    const std::filesystem::path& session = request.session;
    const Transcript& transcript = request.transcript;
    const SystemEnv& env = request.env;
    // The head is read, judged and replaced inside one hold of the speaker lock, so the state the
    // decision rests on is the state that gets replaced.
    return SessionArchive::withSpeakerLock(session, publishSpeakerLockWait, env, [&]() -> PublishOutcome {
        const std::optional<HeadState> state = headState(session, transcript, env);
        std::vector<std::string> diarized;
        for (const TrackDiarization& track : result.run.tracks) {
            if (std::holds_alternative<TrackPolicy::Diarized>(track.policy.value)) diarized.push_back(track.track);
        }
        const bool standIn = state && state->run && labelsByTrack(*state->run, diarized);
        // The edited head is kept only when all of these hold. An edited head on another
        // transcript is replaced, and its edits are carried over further down if it could be
        // projected.
        if (state && state->sameTranscript && state->hasEdits && !request.force && !standIn) {
            // The id can be empty although a head was kept: a run for this transcript whose spans
            // do not fit it has no projection, but its journal entries still count as edits.
            return PublishOutcome{PublishOutcome::KeptEditedHead{state->usableRunID()}};
        }
        // The run goes to disk before the head that names it, so a failure in between leaves the
        // previous head pointing at a complete run.
        SessionSpeakerStore::writeRun(result.run, session, env);
        // The callback is asked only when voice data was requested, and here rather than earlier
        // so that its answer is current at the moment of writing.
        if (request.writeVoiceData && (!request.voiceDataStillWanted || request.voiceDataStillWanted()) &&
            result.voiceData) {
            SessionSpeakerStore::writeVoiceData(*result.voiceData, session, {.env = env});
        }
        Publication publication;
        publication.run = result.run;
        if (state && state->projection) {
            // The result is stored even when it holds no actions, because it also reports the
            // names and turn edits that were lost. Only a carry with actions adds a batch to the
            // journal.
            publication.carry = SpeakerCarryOver::carry(*state->projection, result.run);
            if (!publication.carry->actions.empty()) {
                SessionSpeakerStore::appendEdits(carryEdits(publication.carry->actions, result.run, transcript, env),
                                                 session, env);
            }
        }
        // Everything the new head depends on has been written by now; writing the head is the step
        // that brings the new run into force.
        SpeakerHead head;
        head.schemaVersion = 1;
        head.runID = result.run.id;
        head.updatedAt = env.wallNow();
        SessionSpeakerStore::writeHead(head, session, env);
        SpeakerLabelsSummary::publish(result.run, &transcript, session, env);
        // `state` still describes the head as it was before this publication, since it was read
        // before any write.
        publication.previousUnreadable = state && !state->projection && state->hasEdits;
        return PublishOutcome{std::move(publication)};
    });
}

std::vector<SpeakerEdit> carryEdits(const std::vector<SpeakerEditAction>& actions, const DiarizationRun& run,
                                    const Transcript& transcript, const SystemEnv& env) {
    // Starts from the new run with no edits and is moved on by one action per pass, so it mirrors
    // what a replay of the batch will see.
    SpeakerProjection projection = SpeakerProjection::make(run, transcript, {}, std::nullopt, {}, std::nullopt, true);
    const std::string batchID = newUUIDString();
    std::vector<SpeakerEdit> edits;
    edits.reserve(actions.size());
    for (const SpeakerEditAction& action : actions) {
        const std::string editID = newUUIDString();
        // The fingerprint is taken before the action is applied. With two renames of one speaker,
        // the second expects the name the first one set; taken afterwards, it would expect its own
        // result.
        std::optional<std::string> expected = projection.fingerprint(action);
        // The projection gets the same id as the journal entry, so both name the edit alike.
        projection = projection.applying(action, editID);
        edits.push_back(SpeakerEdit{1, editID, run.id, env.wallNow(), "carry", action, std::move(expected), batchID});
    }
    return edits;
}

std::optional<std::string> carryMessage(const SpeakerCarryOver::Result& carry) {
    // A set, so several identity actions on one speaker count once: a rename and a profile link
    // for one speaker plus a link for another give "Kept 2 names". Turn-level actions add nothing.
    std::set<std::string> kept;
    for (const SpeakerEditAction& action : carry.actions) {
        if (const std::string* speaker = publishIdentitySpeaker(action)) kept.insert(*speaker);
    }
    std::vector<std::string> notes;
    if (!carry.unmatchedSpeakers.empty()) {
        notes.push_back(publishCounted(static_cast<std::int64_t>(carry.unmatchedSpeakers.size()), "name", "names") +
                        " could not be matched");
    }
    // With two unmatched speakers, one dropped turn edit and nothing kept, the text becomes "2
    // names could not be matched and 1 turn-level change was not carried."
    if (carry.droppedTurnEdits > 0) {
        notes.push_back(std::to_string(carry.droppedTurnEdits) + " turn-level " +
                        (carry.droppedTurnEdits == 1 ? "change was" : "changes were") + " not carried");
    }
    if (!kept.empty()) {
        std::string text = "Kept " + publishCounted(static_cast<std::int64_t>(kept.size()), "name", "names");
        if (!notes.empty()) text += "; " + joined(notes, " and ");
        return text + ".";
    }
    // Reached by a carry that lost nothing and kept no identity action, including one that carried
    // turn-level actions only.
    if (notes.empty()) return std::nullopt;
    std::string text = joined(notes, " and ") + ".";
    // The text is never empty here, as at least one note precedes the full stop. Only an ASCII
    // lower-case letter is raised; a leading count stays as it is.
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string labelledMessage(const DiarizationRun& run, bool showingRun) {
    // The ending supplies the full stop for every message below. An id shorter than eight
    // characters is shown whole, since substr stops at its end.
    const std::string ending = showingRun ? " (run " + run.id.substr(0, 8) + "\u2026)." : ".";
    // Turns are tested before speakers, so a run with neither reports missing words rather than
    // missing speakers.
    if (run.turns.empty()) return std::string(noWordsToLabelMessage) + ending;
    if (run.speakers.empty()) return "No speakers were found in the audio" + ending;
    return "Labelled " + publishCounted(static_cast<std::int64_t>(run.speakers.size()), "speaker", "speakers") +
           " in " + publishCounted(static_cast<std::int64_t>(run.turns.size()), "turn", "turns") + ending;
}

}  // namespace auren::SpeakerAnalysis
