#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/People/RecognitionResult.hpp"
#include "AurenCore/Session/MeetingInfo.hpp"
#include "AurenCore/Session/TimelineGap.hpp"
#include "AurenCore/Session/TimelineMarker.hpp"
#include "AurenCore/Speakers/DiarizationRun.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSnapshotDiagnostics.hpp"
#include "AurenSpeakers/Export/ExportDocument.hpp"
#include "AurenSpeakers/Projection/SpeakerProjection.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/Session/Speakers/EditJournal.hpp"

namespace auren {

// One labelled meeting as every speaker-aware reader sees it: the manifest,
// the meeting's settings, one transcript revision, the head speaker run when
// it is usable with the user's edits replayed over it, the saved voice
// matches, the timeline's gaps and markers, and what could not be used. A
// picture of the session's files when it was loaded; it does not follow
// later changes.
//
// Invariants `load` keeps: `projection` is present exactly when `run` is;
// with a run there is no `runProblem` and `transcript` is the run's revision;
// with a `runProblem` there is no run and `transcript` is the current
// revision; `transcriptChanged` implies a run; `recognition` only with a run,
// recognition allowed and a complete edit journal.
struct SpeakerSessionSnapshot {
    // The sentence of load's unavailable error for a meeting without any transcript.
    static constexpr const char* noTranscriptMessage =
        "This meeting has no transcript yet. Transcribe it before labelling speakers.";

    std::filesystem::path session;
    SessionManifest manifest;
    MeetingInfo meeting;  // meeting.json, or inferred from the manifest when absent or unusable
    Transcript transcript;
    std::optional<DiarizationRun> run;  // the head run, when it, its transcript and its spans are usable
    EditJournal journal;
    std::optional<RecognitionResult> recognition;
    std::optional<SpeakerProjection> projection;
    std::vector<TimelineGap> gaps;
    std::vector<TimelineMarker> markers;
    // A run is used and the current transcript is another, readable revision.
    bool transcriptChanged = false;
    // Why a head run exists but is not used; a sentence for the user.
    std::optional<std::string> runProblem;
    bool audioDeleted = false;
    bool meetingInfoDamaged = false;     // meeting.json exists but was not usable
    bool recognitionUnreadable = false;  // the head run's voice-match file exists but did not read
    std::int64_t skippedEvents = 0;      // event journal entries the timeline reader skipped
    // The identity of the echo mask handed to the projection; the one field
    // a caller may change after loading.
    std::optional<std::string> echoMaskIdentity;
    // That mask itself, which the export documents carry for the turns they
    // make without speaker labels.
    std::optional<AcousticEchoMask> echoMask;

    // Reads the session folder in one pass. Damage to the meeting settings,
    // the speaker labels, the voice matches and single journal lines is
    // recorded (and logged, category "speakers"), never thrown: only an
    // AurenError of kind invalidInput or incomplete counts as damage; every
    // other error passes through. Fails when there is no transcript to show:
    // incomplete "<run problem> This meeting has no other transcript to
    // show." or unavailable "This meeting has no transcript yet. Transcribe
    // it before labelling speakers.". `profileNames` maps person ids to the
    // names linked speakers get; `applyRecognition` says whether saved voice
    // matches may name or suggest speakers. Every file is read through the
    // file layer of `env`.
    // The head run and the projection are made on threads of their own
    // beside the other reads.
    static SpeakerSessionSnapshot load(const std::filesystem::path& session,
                                       const std::map<std::string, std::string>& profileNames,
                                       bool applyRecognition, const SystemEnv& env);
    // The same load with every step on the calling thread, for lists that
    // load one meeting after another (no thread is started per meeting).
    static SpeakerSessionSnapshot loadHere(const std::filesystem::path& session,
                                           const std::map<std::string, std::string>& profileNames,
                                           bool applyRecognition, const SystemEnv& env);

    // Nothing when every word span of every turn lies inside the words of
    // its segment (the first of segments sharing an id); otherwise "Speaker
    // labels do not match the transcript (turn <id>)." for the first turn
    // that does not.
    static std::optional<std::string> spanProblem(const DiarizationRun& run, const Transcript& transcript);

    // What the export writers and the summariser render, with dates shown in
    // the ICU zone `timeZone`, and the echo mask. `transcriptChanged` is not
    // applied here.
    ExportDocument exportDocument(const std::string& timeZone) const;
    // The same document, with the transcript, run, projection and echo mask
    // moved into it instead of copied: the snapshot keeps an empty transcript
    // and no run, projection or echo mask afterwards. For a caller that renders once and needs
    // the snapshot's other fields only.
    ExportDocument takeExportDocument(const std::string& timeZone);

    // The meeting's name when it has a character that is not white space,
    // exactly as stored; otherwise the manifest's name.
    std::string sessionName() const;

    SpeakerSnapshotDiagnostics diagnostics() const { return SpeakerSnapshotDiagnostics::of(*this); }

    // "SpeakerSessionSnapshot(sessionID: …, transcriptID: …, runID: …|nil,
    // edits: n, gaps: n, markers: n, transcriptChanged: …, runProblem: …,
    // audioDeleted: …)"; the run problem only as true or false.
    std::string description() const;
    // The same facts as a structure, one child per line, with the
    // projection's own description.
    std::string debugDescription() const;

private:
    static SpeakerSessionSnapshot loadWith(const std::filesystem::path& session,
                                           const std::map<std::string, std::string>& profileNames,
                                           bool applyRecognition, bool beside, const SystemEnv& env);
    // The metadata both export documents carry.
    ExportMetadata exportMetadata(const std::string& timeZone) const;
};

}  // namespace auren
