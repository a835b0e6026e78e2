#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/PostProcessing/PostProcessingRecord.hpp"
#include "AurenCore/Recorder/RecorderExit.hpp"
#include "AurenCore/Recorder/StopReason.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveTracks/LiveTrack.hpp"
#include "AurenMeeting/Live/Recording/RecordingDependencies.hpp"
#include "AurenMeeting/Live/Recording/RecordingOutcome.hpp"
#include "AurenMeeting/Live/Replay/ReplayProgressLines.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"

namespace auren {

class ProgressMirror;
class Recorder;
struct RecorderShared;

// The stop of one recording, step by step: capture stopped and the writer
// drained (the work following the saved audio stopped meanwhile, then run
// once more beside the next steps until post-processing), the saved audio
// checked, each track's live text collected (saved
// audio transcribed again where a track fell behind), the transcript saved
// and journaled, screen text recognised, then the hand-off to
// post-processing under the processing lease and the exit record. What the
// steps hand on to each other is this object's own; the recording's state
// is its recorder's, on whose executor every step runs. Made for one stop
// and awaited to its end by the recorder.
class RecorderStopPath {
public:
    RecorderStopPath(Recorder& recorder, RecorderShared& shared);
    ~RecorderStopPath();
    RecorderStopPath(const RecorderStopPath&) = delete;
    RecorderStopPath& operator=(const RecorderStopPath&) = delete;

    // Runs every step; a lease still held at the end goes through the
    // recorder's lease rule on every way out.
    Task<RecordingOutcome> run();

    struct LeaseAttempt {
        std::shared_ptr<ProcessingLease> lease;  // acquired
        std::optional<std::string> skipped;     // why post-processing is skipped
    };
    // The processing lease for post-processing, tried on a worker thread;
    // a session held elsewhere, or one that cannot be locked, skips
    // post-processing with the sentence that says so.
    Task<LeaseAttempt> acquireLease();

private:
    // What the steps of the stop path hand on to each other.
    struct StopProgress {
        StopReason reason;
        bool hasChunks = false;  // the manifest lists at least one audio chunk
        std::vector<TranscriptSegment> segments;
        std::optional<std::string> engine;  // what the first track that names one transcribed with
        std::vector<std::string> transcriptErrors;  // "<track>: <why>", in track order
        bool leftCancelled = false;                 // the transcript collection was cut short by cancellation
        std::optional<std::string> transcriptID;
        std::string finalStatus;
        std::shared_ptr<ProcessingLease> lease;  // taken for post-processing; goes through the lease rule at the end
        std::optional<PostProcessingRecord> record;
    };

    // The steps, in the order they run.
    Task<RecordingOutcome> steps();
    Task<void> announceStopping();
    Task<void> stopCaptureAndDrain();
    // Waits, on a worker thread, for the run of the saved audio's work.
    static Task<void> joinFollower(TaskHandle<void> follower);
    Task<void> restoreInterrupts();
    void checkAudioSaved();
    Task<void> endWithCaptureError();
    Task<void> startProcessing();
    Task<void> collectTranscript();
    // False when cancellation cut the collection short.
    Task<bool> collectTrack(std::string name);
    // The saved audio of a track that fell behind, transcribed from shortly
    // before its last live text to its end without a time limit, with
    // progress lines.
    Task<bool> replayMissedAudio(std::string name, LiveTrackResult live);
    // The lines "Processing saved <track> audio… <n> %" to the reporter.
    ReplayProgressLines replayProgress(const std::string& name) const;
    static std::string replayMessage(const std::string& track);
    Task<void> closeLiveText();
    Task<void> saveTranscript();
    Task<void> journalCaptureStopped();
    Task<void> recognizeScreenText();
    Task<void> endIfCancelledBeforeHandOff();
    Task<void> handOff();
    // False when the attempt was cancelled.
    Task<bool> takeLease();
    Task<void> runPostProcessing();
    RecordingDependencies::ProgressCallback progressHandler(std::shared_ptr<ProgressMirror> mirror);
    RecorderExit stopExit() const;
    RecordingOutcome outcomeOf() const;

    Recorder& recorder_;
    RecorderShared& shared_;
    StopProgress stop_;
};

}  // namespace auren
