#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/PostProcessing/StageResult.hpp"
#include "AurenCore/TextRepair/DeepTranscriber.hpp"
#include "AurenCore/TextRepair/DeepTranscriptionModel.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepAudioFile.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepHeardSegment.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptGuards.hpp"
#include "AurenMeeting/Finishing/PostProcessing/DeepTranscription/DeepTranscriptionDependencies.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Common/StageRecorder.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Rebuild/TranscriptOrigin.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "AurenStorage/Files/FreeSpace.hpp"
#include "AurenStorage/Session/ArchiveEvent.hpp"
#include "AurenStorage/Session/ProcessingLease.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"

// Transcribing a finished meeting again from its saved tracks with the
// final-transcript engine: the records at the stage's boundary, its errors
// and fixed texts, and the track work. Each track is rendered at 16 kHz with
// long gaps compressed into derived/deep-<track>-16k.caf (removed as soon as
// the track is done), handed to the engine in pieces of at most ten minutes
// cut at a quiet point, and its segments brought back to session time; the
// result is guarded against invented text and checked for audio the engine
// lost. Blocking calls; a stop request ends them with CancellationError.
namespace auren::DeepTranscriptionStage {

// What the pipeline hands the stage. Held in memory only.
struct Request {
    std::filesystem::path session;
    SessionManifest manifest;
    std::optional<Transcript> transcript;  // the meeting's current transcript
    std::shared_ptr<ProcessingLease> lease;  // the pipeline's lease on the session
    bool requested = false;
    bool force = false;
    bool anyLanguage = false;
    std::shared_ptr<const FreeSpaceProvider> freeSpace;  // none: the space is not measured
    // Called once, when set, by the publication decision under the
    // publisher's locks, after the edit check passed and before the change is
    // decided. None in production.
    std::function<void()> whilePublishing{};
    // The wall clock that dates the new transcript.
    std::reference_wrapper<const SystemEnv> env;
};

// What the stage gives back. At most one of `note` and `problem` is set.
struct Outcome {
    std::optional<Transcript> transcript;  // the new one when published, else the request's
    std::optional<std::string> note;
    std::optional<std::string> problem;

    bool operator==(const Outcome&) const = default;
};

// Ends the whole stage with this result and this complete message.
class StageFailure : public std::exception {
public:
    StageFailure(std::string message, StageResult result) : message(std::move(message)), result(std::move(result)) {}
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    StageResult result;
};

// A track's audio could not be rendered; `underlying` is the renderer's error.
class RenderFailure : public std::exception {
public:
    explicit RenderFailure(std::exception_ptr underlying);
    const char* what() const noexcept override { return description.c_str(); }

    std::exception_ptr underlying;
    std::string description;  // the underlying error's description
};

// "Transcribed again with Whisper large-v3 turbo.", or the model named.
std::string note(std::string_view model = DeepTranscriptionModel::displayName);
inline constexpr std::string_view noDiskSpace =
    "Not enough disk space to transcribe the meeting again. Free some space, then try again.";
inline constexpr std::string_view bufferFailure = "Cannot allocate an audio buffer for deep transcription.";
// The stage's logger (category "postprocess").
const Log& log();

// Rendering and measuring a track compress gaps longer than this...
inline constexpr double compressGapsLongerThan = 60;
// ...to this much silence.
inline constexpr double keptSilence = 5;
// The most samples handed to the engine at once (ten minutes at 16 kHz).
inline constexpr std::int64_t pieceSamples = 9'600'000;
// A full piece is cut in its last this many samples (30 s).
inline constexpr std::int64_t cutSearchSamples = 480'000;
// Room needed before a track is rendered: these bytes a rendered second...
inline constexpr double bytesPerRenderedSecond = 32'000;
// ...plus this reserve.
inline constexpr double reserveBytes = 1'000'000'000;
// Unheard stretches of one track this close merge.
inline constexpr double lostMergeGapSeconds = 1.0;
// More recorded words than this in an unheard stretch: audio was lost.
inline constexpr int lostWordLimit = 2;
// The starts listed by lostMessage.
inline constexpr std::size_t lostStartsListed = 5;
// The least divisor of a progress fraction.
inline constexpr double smallestTotal = 1e-9;

// The last event, in journal order, of kind "deepTranscribed" whose
// "transcriptID" is `transcriptID`; none without one.
using TranscriptOrigin::deepEvent;

// The first channel of `count` frames of `file` from frame `from`, fewer at
// its end. A count of 0 or less reads nothing and leaves the position
// alone; a buffer that cannot be made (a count beyond 4,294,967,295 frames,
// or no memory) throws AurenError::io with `bufferFailure`; the file's
// errors pass through.
std::vector<float> read(DeepAudioFile& file, std::int64_t from, std::int64_t count);

// The engine's fraction as progress counts it: 0 when not a finite number
// of at least 0, at most 1.
double clampedFraction(double fraction);

// "Transcribing the meeting again with Whisper large-v3 turbo (<label>)…"
// (or the model named), the label "system audio", "microphone" or the track
// itself.
std::string progressMessage(const std::string& track, std::string_view model = DeepTranscriptionModel::displayName);

// The file a track is rendered to: derived/deep-<track>-16k.caf.
std::filesystem::path renderURL(const std::filesystem::path& session, const std::string& track);

// Every segment the engine heard, track by track, and the rendered seconds
// of all tracks.
struct Pass {
    std::vector<DeepHeardSegment> heard;
    double seconds = 0;

    bool operator==(const Pass&) const = default;
};

// What every piece of a pass asks the transcriber with: the transcript
// whose recorded words it is given (null: none), the language (none: the
// model finds it) and the prompt.
struct Asking {
    DeepTranscriber& transcriber;
    const Transcript* reference = nullptr;
    std::optional<std::string> language{};
    std::string prompt{};
};

// Transcribes `tracks` in order, reporting progress to the recorder's
// journal. Before each track the free space of the session's derived folder
// must hold its rendered seconds x 32,000 + 1,000,000,000 bytes (else a
// skipped StageFailure with `noDiskSpace`; a provider that throws is logged
// and the track goes on). A track that cannot be rendered is a failed
// StageFailure naming its audio; every other error, a stop included, passes
// through and no track's result survives it.
Pass transcribe(const std::vector<std::string>& tracks, const Request& request, const Asking& asking,
                StageRecorder& recorder, std::stop_token stop = {});

// Renders one track of the request's session to `renderTo` and transcribes
// it piece by piece; the
// rendered file is removed however the call ends (a render that fails or
// is stopped leaves none). `progress` gets the rendered seconds done so far
// and may be called from any thread. A render error is a RenderFailure (a
// CancellationError when stopped); other errors pass through.
std::vector<DeepHeardSegment> transcribeTrack(const std::string& track, const Request& request,
                                              const std::filesystem::path& renderTo, const Asking& asking,
                                              const std::function<void(double)>& progress, std::stop_token stop = {});

// The guarded result of a pass.
struct GuardedSegments {
    std::vector<TranscriptSegment> segments;  // by start, then track ("" for none), stable
    DeepTranscriptGuards::Result guards;
    std::vector<DeepHeardSegment> lost;  // only track, start and end count

    bool operator==(const GuardedSegments&) const = default;
};

// The heard segments through the guards (threshold -50 dB) as sorted
// transcript segments, and the lost stretches among the unheard ones.
GuardedSegments segments(const std::vector<DeepHeardSegment>& heard, const Transcript* reference,
                         const std::string& prompt);

// The unheard stretches (one track's within 1.0 s merged) in which the
// reference has more than two words starting, by start; none without a
// reference.
std::vector<DeepHeardSegment> lost(const std::vector<DeepHeardSegment>& unheard, const Transcript* reference);

// "<n> stretches of audible audio where the recorded transcript has words
// came back without words from the model (from 12 s, 340 s)." with the first
// five starts rounded to whole seconds.
std::string lostMessage(const std::vector<DeepHeardSegment>& lost);

// The note of a published run: "Transcribed again with Whisper large-v3
// turbo: 42 passages, with 7 vocabulary terms in its prompt; left out 2
// passages over silence and 1 repeat; removed 1 speaker label nobody said."
// (or the model named).
std::string summary(std::int64_t segments, std::int64_t droppedSilent, std::int64_t droppedRepeats,
                    std::int64_t droppedLabels, std::int64_t promptTerms,
                    std::string_view model = DeepTranscriptionModel::displayName);

// --- The run and its publication ---

// Transcribes the meeting again and publishes the result as its current
// transcript, or says in one sentence why not. Not requested: the request's
// transcript back, nothing reported or recorded. Otherwise reports progress
// (stage "deepTranscription") and records exactly one stage outcome; every
// refusal and failure ends as that outcome. Blocks while the model loads and
// the tracks are transcribed; a stop request before the publication ends it
// with CancellationError, nothing recorded and no transcript changed.
Outcome run(const Request& request, const DeepTranscriptionDependencies& dependencies, StageRecorder& recorder,
            std::stop_token stop = {});

// The transcript as it stood before automatic word fixes (`unfixed`) and the
// recorded transcript a new deep transcript is compared with (`reference`).
struct RecordedBase {
    Transcript unfixed;
    std::optional<Transcript> reference;

    bool operator==(const RecordedBase&) const = default;
};

// `unfixed`: the revision the correction chain of `current` starts from
// (`current` itself when that revision cannot be read). `reference`: for an
// unfixed deep transcript, the readable non-empty "base" of its
// "deepTranscribed" event, else none; for any other, `current` itself.
// `events` oldest first; revisions are read through `env`. Never throws.
RecordedBase recordedBase(const Transcript& current, const std::vector<ArchiveEvent>& events,
                          const std::filesystem::path& session, const SystemEnv& env);

// Why the request's transcript must not be replaced: Review word edits
// (unless forced), edited speaker labels of this very transcript (unless
// forced), or a speaker head that cannot be read (also when forced). None
// without a transcript. Never throws.
std::optional<std::string> editedHeadProblem(const Request& request);

// The publication decision, made inside TranscriptPublisher::publish: keep
// with editedHeadProblem's text when it gives one (nothing is written),
// otherwise call the request's `whilePublishing` and publish `transcript`
// with a "deepTranscribed" event of
// `details`; the value is the text that kept the old transcript.
TranscriptPublisher::Decision<std::optional<std::string>> publish(const Transcript& transcript,
                                                                  const std::map<std::string, std::string>& details,
                                                                  const Request& request);

}  // namespace auren::DeepTranscriptionStage
