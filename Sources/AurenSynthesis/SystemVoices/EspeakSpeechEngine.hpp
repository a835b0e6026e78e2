#pragma once

#include <memory>

#include "AurenSynthesis/SystemVoices/SystemSpeechEngine.hpp"

namespace auren {

// espeak-ng retrieving its samples synchronously (no playback, no thread of
// its own): its synth callback receives the samples,
// and answering stop from it ends the synthesis. The library keeps one
// state per process, so there is one engine per process.
class EspeakSpeechEngine final : public SystemSpeechEngine {
public:
    // The process's engine, initialised on its worker at first use.
    static std::shared_ptr<EspeakSpeechEngine> shared();

    std::string_view engineName() const override { return "espeak-ng"; }
    std::string_view quality() const override { return "default"; }
    // Every voice espeak-ng lists but the mbrola ones, which cannot speak
    // without the mbrola program.
    std::vector<SystemVoice> voices() override;
    // The voice espeak-ng itself picks for the language, when it speaks that
    // language.
    std::optional<std::string> voiceFor(std::string_view language) override;
    void synthesize(const EngineUtterance& utterance, const ChunkSink& sink) override;
    SerialQueue& worker() override { return worker_; }

    // Words per minute for a rate: espeak-ng's 175 times the rate's speed
    // factor (SpeechRate::speedFactor), rounded: 88 at 0.0, 175 at 0.5, 245
    // at 0.6 (the reading speed 1.4), 350 at 1.0. Its speech lasts in
    // proportion to the inverse of the words per minute.
    static int wordsPerMinute(float rate);

    EspeakSpeechEngine();
    // Waits for the jobs on the worker first.
    ~EspeakSpeechEngine() override;

private:
    void initialize();

    SerialQueue worker_{"ca.tavaro.auren.espeak"};
    bool initialized_ = false;  // on the worker only
    int sampleRate_ = 0;
};

}  // namespace auren
