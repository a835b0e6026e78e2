// SpeakerAnalysis::headState: the reads behind the head state of a session.

#include <algorithm>
#include <utility>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Model/SessionModel/SessionFiles.hpp"
#include "AurenMeeting/Finishing/PostProcessing/SpeakerLabels/SpeakerAnalysis.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenStorage/Session/Speakers/SessionSpeakerStore.hpp"

namespace auren::SpeakerAnalysis {

namespace {

// The function-local static is built on the first call and shared by every reader in this file.
const Log& headStateLog() {
    static const Log log("postprocess");
    return log;
}

// A reader's failure that marks its file as unusable rather than ending the read.
bool headStateUnusable(const AurenError& error) {
    // Callers rethrow every other kind, so a passing read failure ends headState instead of making
    // an edited head look like one with nothing to keep.
    return error.kind() == AurenError::Kind::invalidInput || error.kind() == AurenError::Kind::incomplete;
}

// Stands in for the projection's list of applied edits when there is no projection. It counts a
// journal entry by its base run alone, whether or not the edit would still apply.
bool headStateHasEditsOf(const EditJournal& journal, const std::string& runID) {
    return std::any_of(journal.edits.begin(), journal.edits.end(),
                       [&](const SpeakerEdit& edit) { return edit.baseRunID == runID; });
}

// The run's own transcript when it is another than `current`; nothing when
// it is unusable.
std::optional<Transcript> headStateRunTranscript(const std::filesystem::path& session, const DiarizationRun& run,
                                                 const SystemEnv& env) {
    try {
        return SessionFiles::transcript(run.transcriptID, session, env);
    } catch (const AurenError& error) {
        if (!headStateUnusable(error)) throw;
        headStateLog().error("The head run's transcript is unusable: %{private}s", {error.message()});
        return std::nullopt;
    }
}

}  // namespace

std::optional<HeadState> headState(const std::filesystem::path& session, const Transcript& transcript,
                                   const SystemEnv& env) {
    std::optional<SpeakerHead> head;
    try {
        head = SessionSpeakerStore::readHead(session, env);
    } catch (const AurenError& error) {
        if (!headStateUnusable(error)) throw;
        headStateLog().error("speakers/head.json is unusable: %{private}s", {error.message()});
        // Without a readable head there is no run id to match edits against, so any journal entry
        // at all counts as an edit. The run, its id and the projection stay empty and
        // sameTranscript stays false.
        const EditJournal journal = SessionSpeakerStore::readEdits(session, env);
        HeadState state;
        state.hasEdits = !journal.edits.empty();
        return state;
    }
    if (!head) return std::nullopt;

    // Read outside any try block on purpose: a journal failure taken for an empty journal would
    // report no edits, and publish could then replace edited labels.
    const EditJournal journal = SessionSpeakerStore::readEdits(session, env);
    DiarizationRun run;
    try {
        run = SessionSpeakerStore::readRun(head->runID, session, env);
    } catch (const AurenError& error) {
        if (!headStateUnusable(error)) throw;
        headStateLog().error("Head run %{public}s is unusable: %{private}s", {head->runID, error.message()});
        HeadState state;
        state.runID = head->runID;
        // The transcript id is stored in the run, so sameTranscript stays false here even if the
        // lost run labelled this transcript.
        state.hasEdits = headStateHasEditsOf(journal, head->runID);
        return state;
    }

    HeadState state;
    state.sameTranscript = run.transcriptID == transcript.id;
    std::optional<Transcript> own;
    if (!state.sameTranscript) own = headStateRunTranscript(session, run, env);
    // Points at the caller's transcript or at `own`, which has to stay alive until the projection
    // is made; null when the run's own transcript was unusable.
    const Transcript* labelled = state.sameTranscript ? &transcript : (own ? &*own : nullptr);
    // Spans are checked against the transcript before projecting. A run that does not fit it is
    // still returned, only without a projection.
    if (labelled && !SpeakerSessionSnapshot::spanProblem(run, *labelled)) {
        state.projection = SpeakerProjection::make(run, *labelled, journal.edits, std::nullopt, {}, std::nullopt, true);
    }
    // With a projection only edits the replay applied count: three journal entries of which none
    // applied give false.
    state.hasEdits = state.projection ? !state.projection->appliedEditIDs.empty()
                                      : headStateHasEditsOf(journal, run.id);
    // The id is copied before the run is moved from on the next step.
    state.runID = run.id;
    state.run = std::move(run);
    return state;
}

}  // namespace auren::SpeakerAnalysis
