#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SessionVoiceData.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/ReviewWordMove.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"

namespace auren {

// Carries a session's speaker labels onto a new transcript revision: the
// plan of a new run pointing at the new words, and the switch of the head to
// it once the plan's files are stored (by the transcript publisher).
namespace SpeakerTranscriptRetarget {

// What a carry writes: a new run, the edits re-based onto it (journal
// order), and the recognition result and voice data re-labelled for it.
struct Plan {
    DiarizationRun run;
    std::vector<SpeakerEdit> edits;
    std::optional<RecognitionResult> recognition;
    std::optional<SessionVoiceData> voiceData;

    bool operator==(const Plan&) const = default;
};

// How a carry came about: the review word edit that made the new revision
// (or, with `undo`, its undo; none: an automatic change), the time of the new
// run, the revision the new one was fixed from when the caller holds it,
// whether the stored voice data is re-labelled too, and the environment whose
// file steps read the session's files.
struct Carry {
    std::optional<ReviewWordMove> move{};
    bool undo = false;
    Date now{};
    std::optional<Transcript> unfixed{};
    bool voiceData = false;
    std::reference_wrapper<const SystemEnv> env;
};

// The carry of `from`'s head run onto the revision `to`: a new run (a new
// upper-case UUID, `createdAt` = the carry's `now`, `labelling` kept or the old run's id)
// whose turns and dropped words point at the new words, the journal's
// applied edits of the old run re-based onto it (source "carry"), and the
// recognition result and, with the carry's `voiceData`, the stored voice data re-labelled
// for it. The carry's `move` is the review word edit (or, with `undo`, its undo) that made
// `to`; without one the change is automatic and the fixed transcripts' heard
// word counts are checked first (the carry's `unfixed`: the revision `to` was fixed from,
// when the caller holds it). Nothing when there is nothing to carry: no head
// run, no projection, or a run of another revision than `from`'s. Writes
// nothing; reads at most one transcript and the old run's voice data (a
// failed read of which counts as none). Every refusal is
// AurenError::invalidInput with a sentence for the user; a stop request,
// polled before each turn and each carried edit, throws CancellationError.
std::optional<Plan> plan(const std::filesystem::path& session, const SpeakerSessionSnapshot& from,
                         const Transcript& to, const Carry& carry, std::stop_token stop = {});

// Whether the deleted words of segment `segmentID` can still be given back
// to a turn of `run`: the first removed-segment entry for it names a turn
// the run still has.
bool canRestore(std::string_view segmentID, const std::optional<DiarizationRun>& run);

// Makes the plan's run the session's head (speakers/head.json: schema 1, the
// run's id, `now`) through the file steps of `env`. Writes nothing else: the
// run must already be stored in the session, else the store refuses it.
// Store errors pass through.
void publishHead(const Plan& plan, const std::filesystem::path& session, Date now,
                 const SystemEnv& env);

}  // namespace SpeakerTranscriptRetarget

}  // namespace auren
