/*
 * Transcribes one audio file from start to end on the calling thread. The location, the installed
 * module and the file are settled first, so their errors come before an analyzer exists. A result
 * task then collects what the analyzer reports while the file is analysed, and the transcript is
 * built from the collector's final segments after that task has ended.
 */
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "AurenCore/Base/UUID.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenAudio/Files/AudioFileDecoder.hpp"
#include "AurenSpeech/Files/LocalFilePath.hpp"
#include "AurenSpeech/Sessions/ResultTask.hpp"

namespace auren {

namespace {

bool probeRequested() {
    const char* value = std::getenv("AUREN_SPEECH_PROBE");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

// One whole line to standard error; a failure to write is ignored.
void writeProbeLine(const std::string& line) {
    std::size_t written = 0;
    while (written < line.size()) {
        // A write may take only part of the line, so the loop goes on from the first unwritten
        // byte. An interrupted write is repeated; any other failure, or no progress, gives up.
        const ssize_t count = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        written += static_cast<std::size_t>(count);
    }
}

}  // namespace

Transcript LocalSpeechEngine::transcribe(const std::string& file, const std::string& locale, SpeechBackend backend,
                                         TranscriptUpdateHandler onUpdate, std::stop_token caller) const {
    const auto path = localFilePath(file);
    if (!path) throw AurenError::invalidInput("Transcription needs a local audio file.");
    const Module module = installedModule(locale, backend, false, caller);
    const auto audio = std::make_unique<AudioFileDecoder>(*path);

    auto collector = std::make_shared<ResultCollector>(std::move(onUpdate));
    const std::shared_ptr<SpeechAnalyzer> analyzer = platform_.makeAnalyzer(module);
    // Started before the analysis, which keeps this thread busy, so that updates arrive while the
    // file is still being worked on.
    TaskHandle<void> resultTask = ResultTask::consume(collector, analyzer, nullptr);
    try {
        if (caller.stop_requested()) throw CancellationError();
        analyzer->analyzeSequence(*audio, caller);
        // This ends the result sequence, which lets the result task finish. Waiting for the task
        // first would block, and the segments are complete only after it.
        analyzer->finalizeAndFinishThroughEndOfInput();
        resultTask.get();
    } catch (...) {
        // Cancelling the analyzer ends the sequence the task reads from. Waiting for the task
        // before rethrowing keeps it from working on after the caller has seen the error.
        analyzer->cancelAndFinishNow();
        resultTask.cancel();
        resultTask.wait();
        throw;
    }

    Transcript transcript;
    transcript.id = newUUIDString();
    transcript.createdAt = env_.get().wallNow();
    transcript.source = path->string();
    transcript.locale = locale;
    transcript.backend = backend;
    transcript.segments = collector->finalSegments();
    // The model the analyzer ran on, where it names one (live Whisper).
    transcript.engine = analyzer->engine();

    if (probeRequested()) {
        try {
            writeProbeLine(collector->counters().probeLine());
        } catch (...) {
            // The probe never fails the transcription.
        }
    }
    return transcript;
}

}  // namespace auren
