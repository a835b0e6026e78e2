#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenSpeech/Engine/Module.hpp"
#include "AurenSpeech/Engine/SpeechAnalyzer.hpp"
#include "AurenSpeech/Engine/SpeechResultQueue.hpp"
#include "AurenSpeech/Pocketsphinx/DecoderTimeline.hpp"
#include "AurenSpeech/Whisper/WhisperAgreement.hpp"
#include "AurenSpeech/Whisper/WhisperLivePace.hpp"
#include "AurenSpeech/Whisper/WhisperWindowDecoder.hpp"

namespace auren {

// How the Whisper analyzer slides its window.
struct WhisperAnalyzerTuning {
    // New audio between two decodes of a live input, where the decodes keep
    // up: each window ends this much of the stream after the last.
    double stepSeconds = 1;
    // New audio between two decodes of a whole file (no one waits for its
    // volatile results).
    double fileStepSeconds = 5;
    // The longest window decoded; audio that falls out of it unsettled is
    // settled with the words heard in it so far. At a decode every 2.5 s a
    // window of 15 s held six decodes, and three of them in a row that did
    // not agree let go audio that a wrongly timed decode had settled; a
    // longer window costs each decode more encoder positions.
    double maxWindowSeconds = 20;
    // After a decode that heard nothing, the audio kept for the next window
    // (a word may be starting at its end); the audio before it is settled
    // with the words the decode before heard in it.
    double silenceKeepSeconds = 1;
    // A decode that heard nothing though its window ends in speech (the
    // model wrote only punctuation and stopped) says nothing of that audio:
    // until a decode hears words again, up to this many such decodes settle
    // nothing, and the next decode hears the audio again. Settling it with
    // the decode before kept that decode's mishearings, most with small
    // models.
    std::size_t missedSpeechWaits = 3;
    // Audio before the settled end that each window starts with: the model
    // often places the end of the last final word into the word after it,
    // and a window cut there would not hear that word. The final words heard
    // again in it are left out.
    double leadSeconds = 0.3;
    // The last final words (at most) that prompt each decode after the
    // contextual strings, so that the model goes on from what was said.
    std::size_t promptWords = 12;
    // The clock live decodes are timed on. With one, a live input whose
    // decodes take longer than a step decodes less often: its step grows to
    // as long as the quickest of its last decodes took (at most half of
    // `maxWindowSeconds`; WhisperLivePace), so that decoding keeps up;
    // without one, every `stepSeconds`.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // A decode that fails (not stopped: whisper.cpp gave up, memory ran
    // short) loses no audio: the window is decoded again, live at the next
    // step with the audio since, when finishing at once. The analysis ends
    // with the error once this many decodes in a row have failed.
    std::size_t failedDecodeRetries = 3;
};

// The analyzer over a Whisper window decoder. Audio at 16 kHz collects in a
// ring; every `stepSeconds` of new audio the last `maxWindowSeconds` at most
// (never before the last final word, less `leadSeconds`) are decoded; the
// words two consecutive decodes agree on become a final result, the rest a
// volatile one (when the module reports them); the window then starts after
// the last final word, less its lead.
// A live input's windows end a step of the stream's own samples after the
// last one, not where an input happened to end, so that runs over the same
// audio decode the same windows whenever it arrived; where its decodes take
// longer than a step (on the tuning's clock), the step grows
// (WhisperLivePace).
// Audio the window lets go unsettled (too old for it, or before the kept end
// of a decode that heard nothing) is settled with the words the last decode
// heard in it, final as heard, and the window starts after them; a decode
// that heard nothing though its window ends in speech, or though the audio no
// decode had heard before holds speech, settles nothing (up to
// `missedSpeechWaits` of them in a row, until a decode hears words). The
// window grows past `maxWindowSeconds` rather than let go of audio no decode
// has heard yet (after decodes that failed or heard nothing over speech).
// A decode that places a word over more speech than a word holds (seconds of
// it: the model lost its place and left the speech under it unwritten) keeps
// only the words before it, and the audio from that word on is decoded once
// more, prompted with them (without the last final words when it was the
// decode's first word: the same prompt would lead the model the same way); a
// word spread over silence before its speech is kept as heard.
// At the end of the input what is left is decoded once and made final.
// Every result's range reaches back over the volatile results it replaces,
// so that none of those is kept beside it. Word times and confidences (the
// mean probability of a word's tokens) as the module attaches them; the
// contextual strings and the last final words prompt every decode.
// Cancelling aborts a running decode.
class WhisperAnalyzer final : public SpeechAnalyzer {
public:
    static constexpr double sampleRate = 16000;
    // A word placed over more speech than this (and this much more for each
    // of its letters) is not a word heard but a decode that lost its place.
    static constexpr double collapsedSeconds = 1.0;
    static constexpr double collapsedLetterSeconds = 0.08;
    // For each character outside ASCII.
    static constexpr double collapsedSyllableSeconds = 0.3;
    // A window ends in speech when its last `endingSeconds` hold this much
    // speech or more.
    static constexpr double endingSeconds = 2.0;
    static constexpr double endingSpeechSeconds = 0.5;

    // `language`: the Whisper language code of the module's locale;
    // `engine`: the name of the model the decoder runs ("Whisper base").
    WhisperAnalyzer(Module module, std::string language, std::unique_ptr<WhisperWindowDecoder> decoder,
                    WhisperAnalyzerTuning tuning = {}, std::optional<std::string> engine = std::nullopt);
    ~WhisperAnalyzer() override;

    void setContext(const std::vector<std::string>& contextualStrings) override;
    void start(AnalyzerInputSource input) override;
    void analyzeSequence(AudioFileDecoder& file, std::stop_token token) override;
    void finalizeAndFinishThroughEndOfInput() override;
    void cancelAndFinishNow() noexcept override;
    std::optional<SpeechResult> nextResult(std::stop_token token) override;
    std::optional<std::string> engine() const override { return engine_; }

    // The prompt every decode gets.
    std::string prompt() const;

private:
    void runLive(const AnalyzerInputSource& input);
    // The members below run under mutex_.
    // `live`: the windows end where the pace says; else every
    // `fileStepSeconds` of new audio, where the input ended.
    void feed(std::span<const float> samples, double startTime, bool live) AUREN_REQUIRES(mutex_);
    // Decodes the window that ends at `end` (a stream position; finishing:
    // all of the audio held).
    void decodeWindow(bool finishing, std::int64_t end) AUREN_REQUIRES(mutex_);
    // The words of the held audio from `start` to `end` (stream positions).
    std::vector<WhisperStreamWord> decodeFrom(std::int64_t start, std::int64_t end, const std::string& prompt)
        AUREN_REQUIRES(mutex_);
    void finishAnalysis() AUREN_REQUIRES(mutex_);
    void report(const WhisperAgreementStep& step) AUREN_REQUIRES(mutex_);
    void push(const std::vector<WhisperStreamWord>& words, bool isFinal, double committed) AUREN_REQUIRES(mutex_);
    double sessionTime(double streamSeconds) const AUREN_REQUIRES(mutex_);

    const Module module_;
    const std::string language_;
    const WhisperAnalyzerTuning tuning_;
    const std::optional<std::string> engine_;

    mutable Mutex mutex_;
    std::unique_ptr<WhisperWindowDecoder> decoder_ AUREN_GUARDED_BY(mutex_);
    std::string prompt_ AUREN_GUARDED_BY(mutex_);
    DecoderTimeline timeline_ AUREN_GUARDED_BY(mutex_);
    std::vector<float> ring_ AUREN_GUARDED_BY(mutex_);  // the stream from ringStart_ on
    std::int64_t ringStart_ AUREN_GUARDED_BY(mutex_) = 0;
    // The stream position of the last decode's end.
    std::int64_t decodedThrough_ AUREN_GUARDED_BY(mutex_) = 0;
    // The stream position through which decodes have heard the audio (words,
    // or silence): the end of the last decode that did not fail nor hear
    // nothing over speech. The window never lets go of audio after it.
    std::int64_t heardThrough_ AUREN_GUARDED_BY(mutex_) = 0;
    WhisperAgreement agreement_ AUREN_GUARDED_BY(mutex_);
    // Where a live input's windows end.
    WhisperLivePace pace_ AUREN_GUARDED_BY(mutex_);
    // The session times volatile results still cover.
    std::optional<TimeRange> outstanding_ AUREN_GUARDED_BY(mutex_);
    std::string lastVolatileText_ AUREN_GUARDED_BY(mutex_);
    // The decodes since one last heard words that heard nothing over speech
    // and settled nothing.
    std::size_t missedSpeech_ AUREN_GUARDED_BY(mutex_) = 0;
    // The decodes in a row that failed.
    std::size_t failedDecodes_ AUREN_GUARDED_BY(mutex_) = 0;
    bool finished_ AUREN_GUARDED_BY(mutex_) = false;

    SpeechResultQueue results_;
    std::atomic<bool> cancelled_{false};
    std::stop_source cancel_;  // aborts a running decode

    Mutex threadMutex_;
    std::thread thread_ AUREN_GUARDED_BY(threadMutex_);
    std::exception_ptr liveError_;  // written by the live thread before it ends
};

}  // namespace auren
