/*
 * Carries audio from PCM frames to transcript segments. An append checks and converts a frame and
 * sends the pieces into the one-element input the analyzer pulls from, while the result task moves
 * results into the collector. The mutex guards just the flags and the last end time and is
 * released before converting, sending or waiting for results, so cancel can get in meanwhile. That
 * is why finish looks at the cancelled flag again after its waits.
 */
#include "AurenSpeech/Sessions/LocalSpeechSession.hpp"

#include <cmath>
#include <cstdint>
#include <utility>

#include "AurenAudio/Values/AudioFormat.hpp"
#include "AurenAudio/Values/PCMBuffer.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/MutexLock.hpp"
#include "AurenSpeech/Sessions/ResultTask.hpp"

namespace auren {

namespace {

constexpr int maximumChannels = 32;
constexpr std::size_t maximumFrames = 4'294'967'295;
constexpr double firstUnusableSampleTime = 9'223'372'036'854'775'808.0;  // 2^63
// How far a frame may start before the previous one ended.
constexpr double orderingTolerance = 0.000001;

}  // namespace

std::shared_ptr<LocalSpeechSession> LocalSpeechSession::make(const LocalSpeechEngine& engine,
                                                             const std::string& locale, SpeechBackend backend,
                                                             const std::vector<std::string>& contextualStrings,
                                                             bool accurate, TranscriptUpdateHandler onUpdate,
                                                             std::stop_token caller) {
    const Module module = engine.installedModule(locale, backend, accurate, caller);
    std::unique_ptr<AnalyzerInputConverter> converter = engine.platform().makeInputConverter(module);
    auto input = std::make_shared<BoundedInput<AnalyzerInput>>();
    auto collector = std::make_shared<ResultCollector>(std::move(onUpdate));
    std::shared_ptr<SpeechAnalyzer> analyzer = engine.platform().makeAnalyzer(module);
    // The task starts before the analyzer does, so a consumer for the results is in place when the
    // first audio is pulled.
    TaskHandle<void> resultTask = ResultTask::consume(collector, analyzer, input);

    // Set before the start, and so before the analyzer can pull any audio.
    if (!contextualStrings.empty()) {
        try {
            analyzer->setContext(contextualStrings);
        } catch (...) {
            // The session works without them.
        }
    }
    try {
        // The analyzer gets its own share of the input, not a pointer to the session, which
        // doesn't exist yet.
        analyzer->start([input](std::stop_token token) { return input->nextInput(token); });
    } catch (...) {
        analyzer->cancelAndFinishNow();
        resultTask.cancel();
        throw;
    }
    return std::shared_ptr<LocalSpeechSession>(new LocalSpeechSession(
        std::move(analyzer), std::move(converter), std::move(input), std::move(collector), std::move(resultTask)));
}

LocalSpeechSession::LocalSpeechSession(std::shared_ptr<SpeechAnalyzer> analyzer,
                                       std::unique_ptr<AnalyzerInputConverter> converter,
                                       std::shared_ptr<BoundedInput<AnalyzerInput>> input,
                                       std::shared_ptr<ResultCollector> collector, TaskHandle<void> resultTask)
    : analyzer_(std::move(analyzer)),
      converter_(std::move(converter)),
      input_(std::move(input)),
      collector_(std::move(collector)),
      resultTask_(std::move(resultTask)) {}

LocalSpeechSession::~LocalSpeechSession() {
    bool ended = false;
    {
        MutexLock lock(mutex_);
        ended = ended_;
    }
    // The lock above is released by now; cancel takes the same mutex itself.
    if (!ended) cancel();
}

void LocalSpeechSession::append(const PCMFrame& frame, std::stop_token token) {
    double lastEnd = 0;
    {
        MutexLock lock(mutex_);
        if (ended_) throw AurenError::invalidInput("The speech session has ended.");
        if (appending_) throw AurenError::invalidInput("Only one task may append speech audio at a time.");
        // Claimed under the same lock as the checks, so two callers can't both pass. The mutex
        // isn't held while sending, which may block on a full input.
        appending_ = true;
        lastEnd = lastEnd_;
    }
    // Clears the claim on every way out, exceptions included; otherwise a waiting finish would
    // never wake.
    struct Leaving {
        LocalSpeechSession& session;
        ~Leaving() {
            {
                MutexLock lock(session.mutex_);
                session.appending_ = false;
            }
            session.appendEnded_.notifyAll();
        }
    } leaving{*this};

    if (token.stop_requested()) throw CancellationError();
    if (const auto failure = input_->failure()) std::rethrow_exception(failure);

    const double start = frame.startTime();
    const double rate = frame.sampleRate();
    // Written as a negated comparison so that a NaN start is refused too. After an end at 2.0 s, a
    // start of 1.9999995 passes and one of 1.9999 throws.
    if (!(lastEnd <= start + orderingTolerance))
        throw AurenError::invalidInput("Audio frames must be ordered and nonoverlapping.");
    const std::size_t frames = frame.frameCount();
    if (frames < 1) return;
    // Must come before the casts below: a sample time of 2^63 or more doesn't fit the 64-bit
    // integer. The negation also catches NaN.
    if (frame.channels() > maximumChannels || frames > maximumFrames || !(start * rate < firstUnusableSampleTime))
        throw AurenError::invalidInput("PCM frame is too large for the audio converter.");

    const auto format = AudioFormat::standard(rate, frame.channels());
    std::optional<PCMBuffer> buffer;
    if (format) buffer = PCMBuffer::make(*format, static_cast<std::int64_t>(frames));
    if (!buffer || !buffer->hasFloatSamples()) throw AurenError::invalidInput("Unsupported PCM frame format.");
    buffer->setFrameLength(static_cast<std::int64_t>(frames));
    const auto channels = static_cast<std::size_t>(frame.channels());
    const std::vector<float>& samples = frame.samples();
    for (std::size_t channel = 0; channel < channels; ++channel) {
        const std::span<float> plane = buffer->floatPlane(static_cast<int>(channel));
        // Interleaved samples become one plane per channel: in stereo, frame 3 of channel 1 is
        // read from 3 * 2 + 1 = 7.
        for (std::size_t index = 0; index < frames; ++index) plane[index] = samples[index * channels + channel];
    }

    // A start of 1.5 s at 48000 Hz gives sample time 72000.
    const auto sampleTime = static_cast<std::int64_t>(std::round(start * rate));
    sendAll(converter_->convert(*buffer, sampleTime), token);

    // Reached only when everything was sent, so a failed append leaves the last end as it was.
    // This lock is destroyed before the guard above, whose destructor locks the mutex again.
    MutexLock lock(mutex_);
    lastEnd_ = start + frame.duration();
}

void LocalSpeechSession::sendAll(std::vector<AnalyzerInput> inputs, std::stop_token token) {
    for (auto& input : inputs) input_->send(std::move(input), token);
}

std::vector<TranscriptSegment> LocalSpeechSession::finish(std::stop_token token) {
    MutexLock lock(mutex_);
    if (cancelled_) throw CancellationError();
    // A repeated finish waits for the same result task, without the mutex, and sends nothing
    // again.
    if (ended_) {
        lock.unlock();
        resultTask_.get();
        lock.lock();
        if (cancelled_) throw CancellationError();
        lock.unlock();
        return collector_->finalSegments();
    }
    // Set before waiting, so no new append can begin while the running one completes.
    ended_ = true;
    if (appending_) {
        while (appending_) appendEnded_.wait(lock);
        if (cancelled_) throw CancellationError();
    }
    lock.unlock();

    if (const auto failure = input_->failure()) failFinishing(failure);
    try {
        sendAll(converter_->flush(), token);
    } catch (...) {
        failFinishing(std::current_exception());
    }
    // The analyzer must see the end of its input before it is asked to finish through it.
    input_->finish();
    try {
        analyzer_->finalizeAndFinishThroughEndOfInput();
    } catch (...) {
        failFinishing(std::current_exception());
    }
    // The segments are complete only once the last result has been collected.
    resultTask_.get();

    lock.lock();
    if (cancelled_) throw CancellationError();
    lock.unlock();
    return collector_->finalSegments();
}

void LocalSpeechSession::failFinishing(std::exception_ptr error) {
    // Read before the analyzer is cancelled, so the earlier cause is what gets thrown. With the
    // input ended first, results that stop because of the cancelling don't count as ending early.
    const std::exception_ptr failure = input_->failure();
    input_->finish();
    analyzer_->cancelAndFinishNow();
    resultTask_.cancel();
    resultTask_.wait();
    std::rethrow_exception(failure ? failure : error);
}

void LocalSpeechSession::cancel() noexcept {
    {
        MutexLock lock(mutex_);
        if (cancelled_) return;
        ended_ = true;
        cancelled_ = true;
    }
    // Wakes an append blocked in send, which then throws this error, and drops audio not yet
    // taken.
    input_->fail(std::make_exception_ptr(CancellationError()));
    analyzer_->cancelAndFinishNow();
    resultTask_.cancel();
    resultTask_.wait();
}

}  // namespace auren
