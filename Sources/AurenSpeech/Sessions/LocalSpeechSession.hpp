#pragma once

#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "AurenCore/Base/ConditionVariable.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenCore/Concurrency/TaskHandle.hpp"
#include "AurenCore/Session/PCMFrame.hpp"
#include "AurenCore/Transcript/SpeechBackend.hpp"
#include "AurenCore/Transcript/TranscriptSegment.hpp"
#include "AurenSpeech/Engine/AnalyzerInput.hpp"
#include "AurenSpeech/Engine/AnalyzerInputConverter.hpp"
#include "AurenSpeech/Engine/LocalSpeechEngine.hpp"
#include "AurenSpeech/Engine/SpeechAnalyzer.hpp"
#include "AurenSpeech/Engine/ResultCollector.hpp"
#include "AurenSpeech/Sessions/BoundedInput.hpp"
#include "AurenSpeech/Sessions/SpeechSession.hpp"

namespace auren {

// Turns a stream of PCM frames into transcript updates and, at the end, the
// finished segments: the speech session behind a meeting's live speech
// tracks, the replay of saved audio, language detection and dictation. It
// owns one analyzer with one transcriber module, an input converter, a
// one-element input channel the analyzer pulls from, a result collector and
// the task feeding it. One append runs at a time; `finish` waits for a
// running one. Dropping the last reference to an unfinished session cancels it.
class LocalSpeechSession final : public SpeechSession {
public:
    // Makes and starts a session: the installed module for the locale (within
    // the engine's asset limit), its converter, input, collector and analyzer,
    // the result task, the contextual strings (when there are any; a failure
    // to set them is ignored). Errors of the module check, the converter and
    // the analyzer's start pass through.
    static std::shared_ptr<LocalSpeechSession> make(const LocalSpeechEngine& engine, const std::string& locale,
                                                    SpeechBackend backend,
                                                    const std::vector<std::string>& contextualStrings, bool accurate,
                                                    TranscriptUpdateHandler onUpdate, std::stop_token caller = {});

    ~LocalSpeechSession() override;

    // Errors: "The speech session has ended.", "Only one task may append
    // speech audio at a time.", "Audio frames must be ordered and
    // nonoverlapping." (a frame may start up to 1 µs before the last one
    // ended), "PCM frame is too large for the audio converter." (more than 32
    // channels or 2^32 − 1 frames, or a start too far out), "Unsupported PCM
    // frame format.", the input's recorded failure (such as "Speech results
    // ended before audio input was finished."), CancellationError. Only a
    // failed input makes the session unusable; a frame without samples is
    // ignored.
    void append(const PCMFrame& frame, std::stop_token token = {}) override;
    // Ends the audio, lets the analyzer finish and returns the final segments
    // by start; again after a first finish, the same segments. After cancel():
    // CancellationError. A failed finish leaves the analyzer cancelled and the
    // session unusable.
    std::vector<TranscriptSegment> finish(std::stop_token token = {}) override;
    void cancel() noexcept override;
    std::optional<std::string> engine() const override { return analyzer_->engine(); }

private:
    LocalSpeechSession(std::shared_ptr<SpeechAnalyzer> analyzer, std::unique_ptr<AnalyzerInputConverter> converter,
                       std::shared_ptr<BoundedInput<AnalyzerInput>> input, std::shared_ptr<ResultCollector> collector,
                       TaskHandle<void> resultTask);

    void sendAll(std::vector<AnalyzerInput> inputs, std::stop_token token);
    [[noreturn]] void failFinishing(std::exception_ptr error);

    const std::shared_ptr<SpeechAnalyzer> analyzer_;
    const std::unique_ptr<AnalyzerInputConverter> converter_;  // used by the one running append, then by finish
    const std::shared_ptr<BoundedInput<AnalyzerInput>> input_;
    const std::shared_ptr<ResultCollector> collector_;
    const TaskHandle<void> resultTask_;

    Mutex mutex_;
    ConditionVariable appendEnded_;
    bool ended_ AUREN_GUARDED_BY(mutex_) = false;
    bool cancelled_ AUREN_GUARDED_BY(mutex_) = false;
    bool appending_ AUREN_GUARDED_BY(mutex_) = false;
    double lastEnd_ AUREN_GUARDED_BY(mutex_) = 0;
};

}  // namespace auren
