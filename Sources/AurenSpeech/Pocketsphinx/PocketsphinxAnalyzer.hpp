#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "AurenSpeech/Engine/Module.hpp"
#include "AurenSpeech/Engine/SpeechAnalyzer.hpp"
#include "AurenSpeech/Engine/SpeechResultQueue.hpp"
#include "AurenSpeech/Pocketsphinx/ContextualWords.hpp"
#include "AurenCore/Base/Mutex.hpp"
#include "AurenCore/Base/ThreadSafetyAnnotations.hpp"
#include "AurenSpeech/Pocketsphinx/DecoderTimeline.hpp"
#include "AurenSpeech/Pocketsphinx/PocketsphinxDecoder.hpp"

namespace auren {

// How the pocketsphinx analyzer cuts its work.
struct PocketsphinxTuning {
    // Samples decoded at a time (100 ms at 16 kHz): how often a volatile
    // result can change.
    std::size_t blockSamples = 1600;
    // Speech longer than this without a pause is ended as an utterance of its
    // own, so that results become final and the search stays small.
    double maxUtteranceSeconds = 30;
};

// The analyzer over pocketsphinx. Its voice activity detection cuts the audio
// into utterances at pauses: while one is heard, each change of the partial hypothesis
// is a volatile result (when the module reports them); when it ends, its
// final hypothesis is a final result, with word posteriors as confidence
// (when the module attaches them), and everything up to its end is finalized.
// A result's range runs from the earliest word start reported in its
// utterance to its last word's end, so every result of an utterance covers
// the ones before; nothing starts before the last final result ended (the
// decoder pads an utterance's last frames, which the next one may share), so
// final results never overlap each other. An utterance whose guesses came to
// nothing final leaves them unfinalized, and the next utterance's range
// starts where they did, so its results replace them. Word times come from the decoder's 10 ms frames, placed on
// the session timeline by the inputs' start times.
class PocketsphinxAnalyzer final : public SpeechAnalyzer {
public:
    PocketsphinxAnalyzer(Module module, std::unique_ptr<PocketsphinxDecoder> decoder, PocketsphinxTuning tuning = {});
    ~PocketsphinxAnalyzer() override;

    // Teaches the decoder the contextual strings its dictionary can spell
    // (see ContextualWords::plan), once and before the audio (the decoder
    // learns words only then); recognised, they read as the caller wrote them.
    void setContext(const std::vector<std::string>& contextualStrings) override;
    void start(AnalyzerInputSource input) override;
    void analyzeSequence(AudioFileDecoder& file, std::stop_token token) override;
    void finalizeAndFinishThroughEndOfInput() override;
    void cancelAndFinishNow() noexcept override;
    std::optional<SpeechResult> nextResult(std::stop_token token) override;

    // The words `setContext` taught the decoder.
    std::vector<ContextualWord> contextualWords() const;

private:
    void runLive(const AnalyzerInputSource& input, std::stop_token token);
    // The members below run under decoderMutex_.
    void feed(std::span<const float> samples, double startTime) AUREN_REQUIRES(decoderMutex_);
    void decodeBlock(std::span<const std::int16_t> block) AUREN_REQUIRES(decoderMutex_);
    void endUtterance(bool startNext) AUREN_REQUIRES(decoderMutex_);
    void finishAnalysis() AUREN_REQUIRES(decoderMutex_);
    // A word's time on the session timeline; nothing starts before the last final ended.
    double startOf(const DecodedWord& word) const AUREN_REQUIRES(decoderMutex_);
    double endOf(const DecodedWord& word) const AUREN_REQUIRES(decoderMutex_);
    // The words that end after the last final result: an utterance's first
    // frames may repeat the padded end of the one before.
    std::vector<DecodedWord> newWords(std::vector<DecodedWord> words) const AUREN_REQUIRES(decoderMutex_);
    SpeechResult resultOf(const std::vector<DecodedWord>& words, bool isFinal) AUREN_REQUIRES(decoderMutex_);

    const Module module_;
    const PocketsphinxTuning tuning_;

    mutable Mutex decoderMutex_;
    std::unique_ptr<PocketsphinxDecoder> decoder_ AUREN_GUARDED_BY(decoderMutex_);
    DecoderTimeline timeline_ AUREN_GUARDED_BY(decoderMutex_);
    std::vector<std::int16_t> pending_ AUREN_GUARDED_BY(decoderMutex_);  // fed, not yet decoded
    // Stream position after the last decoded sample.
    std::int64_t decoded_ AUREN_GUARDED_BY(decoderMutex_) = 0;
    bool speechHeard_ AUREN_GUARDED_BY(decoderMutex_) = false;      // the current utterance has speech
    std::int64_t speechStart_ AUREN_GUARDED_BY(decoderMutex_) = 0;  // where it began
    // Earliest word start reported in the utterance.
    std::optional<double> utteranceStart_ AUREN_GUARDED_BY(decoderMutex_);
    std::string lastVolatileText_ AUREN_GUARDED_BY(decoderMutex_);
    // Where the last final result's range ended.
    double lastFinalEnd_ AUREN_GUARDED_BY(decoderMutex_) = 0;
    // Nothing before it changes any more.
    double finalizedThrough_ AUREN_GUARDED_BY(decoderMutex_) = 0;
    bool finished_ AUREN_GUARDED_BY(decoderMutex_) = false;
    std::vector<ContextualWord> contextual_ AUREN_GUARDED_BY(decoderMutex_);
    // Decoder word -> the caller's text.
    std::map<std::string, std::string> contextualTexts_ AUREN_GUARDED_BY(decoderMutex_);

    SpeechResultQueue results_;
    std::atomic<bool> cancelled_{false};

    Mutex threadMutex_;
    std::thread thread_ AUREN_GUARDED_BY(threadMutex_);
    std::stop_source threadStop_;
    std::exception_ptr liveError_;  // written by the live thread before it ends
};

}  // namespace auren
