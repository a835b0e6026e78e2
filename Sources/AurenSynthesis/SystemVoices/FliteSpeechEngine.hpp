#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AurenSynthesis/SystemVoices/SystemSpeechEngine.hpp"

struct cst_voice_struct;

namespace auren {

// flite with its five English voices (kal, kal16, awb, rms, slt): its audio
// stream callback receives the samples, and answering stop from it ends the
// synthesis. One engine per process, its voices registered once.
class FliteSpeechEngine final : public SystemSpeechEngine {
public:
    static std::shared_ptr<FliteSpeechEngine> shared();

    std::string_view engineName() const override { return "flite"; }
    std::string_view quality() const override { return "enhanced"; }
    std::vector<SystemVoice> voices() override;
    // slt for English (the voice recognisers hear best), nothing else.
    std::optional<std::string> voiceFor(std::string_view language) override;
    void synthesize(const EngineUtterance& utterance, const ChunkSink& sink) override;
    SerialQueue& worker() override { return worker_; }

    // flite's duration stretch for a rate, by which it multiplies the length
    // of its speech: the inverse of the rate's speed factor
    // (SpeechRate::speedFactor), 2.0 (slower) at 0.0, its own 1.0 at 0.5,
    // 1 / 1.4 at 0.6 (the reading speed 1.4), 0.5 (faster) at 1.0.
    static float durationStretch(float rate);

    FliteSpeechEngine();
    // Waits for the jobs on the worker first.
    ~FliteSpeechEngine() override;

private:
    struct Registered {
        SystemVoice voice;
        cst_voice_struct* engineVoice = nullptr;
    };
    void initialize();

    SerialQueue worker_{"ca.tavaro.auren.flite"};
    bool initialized_ = false;  // on the worker only
    std::vector<Registered> registered_;
};

}  // namespace auren
