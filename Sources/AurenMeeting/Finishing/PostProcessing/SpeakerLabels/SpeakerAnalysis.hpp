#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Speakers/AlignmentParameters.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Speakers/SpeakerCountHint.hpp"
#include "AurenCore/Speakers/TrackPolicy.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Speakers/SpeakerEdit.hpp"
#include "AurenCore/Speakers/SpeakerEditAction.hpp"
#include "AurenSpeakers/Edits/SpeakerCarryOver.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenSpeakers/Run/SpeakerRunBuilder.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// The decisions of speaker labelling, shared by the stages that read a
// meeting's tracks, and the state of a session's current speaker labels that
// every stage able to overwrite edited labels asks first. Keeps no state.
namespace auren::SpeakerAnalysis {

// The session's current speaker labels as speakers/head.json names them.
struct HeadState {
    std::optional<std::string> runID;  // empty when head.json itself was unusable
    std::optional<DiarizationRun> run;  // empty when the run file was unusable
    // The run over its transcript with the whole edit journal replayed; empty
    // when the run, its transcript or the fit between them is unusable.
    std::optional<SpeakerProjection> projection;
    bool hasEdits = false;        // the run carries edits the user made
    bool sameTranscript = false;  // the run labels the transcript asked about

    // The head that can be shown and kept unchanged for the transcript asked
    // about: `runID` when it labels that transcript and has a projection.
    std::optional<std::string> usableRunID() const {
        return sameTranscript && projection ? runID : std::nullopt;
    }

    bool operator==(const HeadState&) const = default;
};

// Reads the head of `session` for labelling `transcript`. Nothing when the
// session has no head. A speaker file or transcript whose reader fails with
// AurenError invalidInput or incomplete is unusable: it is logged (category
// "postprocess", error level, the description private) and treated as
// absent. Every other failure, and any failure to read the edit journal, is
// thrown unchanged. Everything is read through `env`'s file steps.
std::optional<HeadState> headState(const std::filesystem::path& session, const Transcript& transcript,
                                   const SystemEnv& env);

// What happens to one audio track's words when speakers are labelled.
struct TrackPlan {
    std::string track;  // "mic" or "system"
    TrackPolicy policy;

    bool operator==(const TrackPlan&) const = default;
};

inline constexpr const char* channelSpeakerID = "mic:me";
inline constexpr const char* channelDisplayName = "Me";
inline constexpr const char* noWordsReason = "No words on this track.";

// One plan for each of "mic" and "system" (in that order) that has audio
// chunks or transcript segments: skipped without words, the user's own
// channel for the microphone of a call with nobody else in the room, else
// diarized. Segments without a track count for the track only when it is the
// only one. Other track names get no plan.
std::vector<TrackPlan> trackPlans(const Transcript& transcript, const SessionManifest& manifest,
                                  const MeetingInfo& meeting, bool othersInRoom);

// The speakers that stand for a whole track when no speaker models can tell
// its voices apart: the call's far side on the system track, and the
// microphone of a meeting whose microphone is not the user's alone (in the
// room, or an imported file). They carry the channel label kind, so a later
// labelling with a diarizer replaces them (see labelsByTrack).
inline constexpr const char* systemTrackSpeakerID = "system:track";
inline constexpr const char* systemTrackDisplayName = "System audio";
inline constexpr const char* microphoneTrackSpeakerID = "mic:track";
inline constexpr const char* microphoneTrackDisplayName = "Microphone";

// `plans` with every diarized track given to one speaker of its own:
// "system" to systemTrackSpeakerID ("System audio"), "mic" to
// microphoneTrackSpeakerID ("Microphone"), any other track to
// "<track>:track" named after the track. The user's channel and skipped
// tracks stay as they are.
std::vector<TrackPlan> byTrack(std::vector<TrackPlan> plans);

// Whether `run` gave one of `tracks` to the speaker byTrack gives it, that
// is labelled it without the diarizer that would label it now: such labels
// stand in for a diarizer's, so they are replaced even when edited (the
// edits carry over).
bool labelsByTrack(const DiarizationRun& run, const std::vector<std::string>& tracks);

// The speaker count handed to the diarizer. `userHint` is the count the user
// asked for with this run of post-processing; with several diarized tracks
// only an upper bound of it is kept. Else the meeting's expected count e
// (when at least 1) gives e - 1 (1 for e = 1; none with several tracks) to
// e + 1. Nothing otherwise.
std::optional<SpeakerCountHint> speakerHint(const std::optional<SpeakerCountHint>& userHint,
                                            const MeetingInfo& meeting, std::int64_t diarizedTracks);

// AlignmentParameters::v1, with a one-second echo window for a call.
AlignmentParameters alignmentParameters(const MeetingInfo& meeting);

// The free space rendering `renderSeconds` of audio needs: 32,000 bytes a
// second plus a reserve of 1,000,000,000 bytes.
inline constexpr double renderBytesPerSecond = 32'000;
inline constexpr double renderReserveBytes = 1'000'000'000;
// True when `renderSeconds` is finite, not negative, and its render fits in
// `freeBytes`.
bool renderAllowed(std::int64_t freeBytes, double renderSeconds);

// The words that name a track's audio in messages: "system audio" for
// "system", "microphone audio" for "mic", else the name followed by " audio".
std::string trackAudioLabel(const std::string& track);

// A new run published as the head.
struct Publication {
    DiarizationRun run;
    // What was carried from the previous head; present whenever that head
    // had a projection, even when nothing could be carried.
    std::optional<SpeakerCarryOver::Result> carry;
    // A previous head with edits could not be projected: nothing of it was carried.
    bool previousUnreadable = false;

    bool operator==(const Publication&) const = default;
};

// What `publish` did: the new run is the head (`published`), or the edited
// head was kept and nothing was written (`keptEditedHead`, with the kept
// head's usableRunID).
struct PublishOutcome {
    struct KeptEditedHead {
        std::optional<std::string> runID;
        bool operator==(const KeptEditedHead&) const = default;
    };
    std::variant<Publication, KeptEditedHead> value;

    const Publication* published() const { return std::get_if<Publication>(&value); }
    const KeptEditedHead* keptEditedHead() const { return std::get_if<KeptEditedHead>(&value); }

    bool operator==(const PublishOutcome&) const = default;
};

// One publication of a new run; the referenced values outlive the call.
struct PublishRequest {
    const SpeakerRunBuilder::Result& result;
    const std::filesystem::path& session;
    const Transcript& transcript;  // the transcript the run labels
    bool force = false;            // replace a head edited for the same transcript too
    bool writeVoiceData = false;
    // Asked under the lock whether the voice data is still wanted; must not
    // take the lock. Unset: it is.
    std::function<bool()> voiceDataStillWanted{};
    // The wall clock that dates the head and the carried edits.
    std::reference_wrapper<const SystemEnv> env;
};

// Makes `result` the head of `session` under the session's speaker lock
// (2 s): a head edited for the same transcript is kept unless `force`;
// a head that labelsByTrack one of the tracks the new run diarizes is
// replaced as if forced; otherwise the run, its voice data (when `writeVoiceData` and
// `voiceDataStillWanted` answers true), the edits carried from the previous
// head as one "carry" batch, and last the head are written. Throws the
// lock's, headState's or a write's error; what was written before a failed
// write stays, and the previous head stays in force until the head is
// written.
PublishOutcome publish(const PublishRequest& request);

// The journal edits for `actions` carried onto `run`: one batch, each edit
// with a new id, source "carry", the wall clock of `env` as its date, and the
// fingerprint its action touches on the run with the earlier actions applied.
std::vector<SpeakerEdit> carryEdits(const std::vector<SpeakerEditAction>& actions, const DiarizationRun& run,
                                    const Transcript& transcript, const SystemEnv& env);

// The note on what a carry kept and lost; nothing when there is nothing to say.
std::optional<std::string> carryMessage(const SpeakerCarryOver::Result& carry);

// "Labelled 3 speakers in 1 turn." and its kin; with `showingRun` the full
// stop becomes " (run <first 8 characters of the id>…).".
std::string labelledMessage(const DiarizationRun& run, bool showingRun);

}  // namespace auren::SpeakerAnalysis
