#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenAudio/Files/AudioFileReader.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenMeeting/Live/LiveTranscript/LiveSpeechSession.hpp"
#include "AurenMeeting/Workspace/Sessions/SessionImportRequest.hpp"

namespace auren {
class SessionArchive;
}

// The steps of one import, for SessionImporter's own files and tests only.
namespace auren::SessionImporter::Steps {

// The importer's log: category "recorder".
const Log& log();

// Throws CancellationError once `token` is stopped.
void checkStop(const std::stop_token& token);

// Forwards only progress that advances: values that are not finite are
// dropped, the rest clamped to 0...1 and forwarded when above the last one
// forwarded (so the first 0 goes through). Reports may come from any thread;
// the forward runs outside the lock.
class ProgressMeter {
public:
    explicit ProgressMeter(std::function<void(double)> forward) : forward_(std::move(forward)) {}
    void report(double fraction);

private:
    Mutex mutex_;
    double last_ AUREN_GUARDED_BY(mutex_) = -1.0;
    std::function<void(double)> forward_;
};

// A transcription step that failed, with its sentence.
struct TranscriptionFailure : std::exception {
    explicit TranscriptionFailure(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;
};

// The audio file at `url`, opened with `open` and known to hold audio (a
// rate, a channel and at least one frame, not all of it from a file cut off
// within its first block). Refusals are invalidInput.
std::unique_ptr<AudioFileReader> openAudio(const std::filesystem::path& url,
                                           const SessionImportRequest::OpenAudio& open);

// Copies the audio, mixed to mono, into the archive's "mic" chunks (30 s
// each, written through a descriptor), one bufferFrames() read at a time,
// reporting `scale` × the fraction read; returns the seconds copied. The
// audio is read and mixed on a thread of its own (owned and joined here),
// ahead of the chunks written on the calling thread, and each chunk is
// registered by the chunk writer's own queue while the next one is written;
// the errors of either are thrown here.
double copyAudio(AudioFileReader& audio, const std::filesystem::path& url,
                 const std::shared_ptr<SessionArchive>& archive, ProgressMeter& progress, double scale,
                 const std::stop_token& token);

// The transcription of an imported session's audio: its folder, the
// seconds of audio it holds, the recognition's locale, backend and
// vocabulary, and the speech sessions.
struct AudioTranscription {
    std::filesystem::path session;
    double seconds = 0;
    std::string locale;
    SpeechBackend backend = SpeechBackend::speech;
    std::vector<std::string> vocabulary{};
    LiveSpeechFactory makeSpeech;
    std::reference_wrapper<WorkerPool> workers;  // cancels the replay's session on a stop
    std::reference_wrapper<const SystemEnv> env;  // whose file steps open the audio
};

// Replays the session's "mic" track through sessions of `makeSpeech`,
// counting the audio they take as progress 0...1 of `seconds`; returns the
// final segments. The speech decodes the audio to its end however long it
// takes: no time limit ends it. A failure other than a cancellation becomes
// TranscriptionFailure.
std::vector<TranscriptSegment> transcribeAudio(const AudioTranscription& transcription,
                                               const std::function<void(double)>& progress,
                                               const std::stop_token& token);

// The error an import throws for `error` once its staging folder was
// discarded, `leftovers` being discard's note; a failed transcription's
// error ends with `transcriptionAdvice` when there is one.
std::exception_ptr failure(const std::exception_ptr& error, const std::optional<std::string>& leftovers,
                           const std::string& transcriptionAdvice, const std::stop_token& token);

}  // namespace auren::SessionImporter::Steps
