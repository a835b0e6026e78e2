#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Concurrency/SerialQueue.hpp"

namespace auren {

// One voice as an engine lists it.
struct SystemVoice {
    // The engine's own name of the voice, after "<engine>:" in its identifier
    // ("gmw/en-US", "slt").
    std::string name;
    // What the voice is called ("English (America)", "slt").
    std::string displayName;
    // A language tag ("en-US", "fr-FR", "en-GB-x-rp").
    std::string language;

    bool operator==(const SystemVoice&) const = default;
};

// What an engine is asked to say.
struct EngineUtterance {
    std::string text;
    // SystemVoice::name.
    std::string voice;
    // 0.0 … 1.0, 0.5 at the engine's own default; none keeps the default.
    std::optional<float> rate;
};

// A stretch of 16-bit mono samples at the engine's rate, handed over as the
// engine makes them.
struct EngineChunk {
    std::span<const std::int16_t> samples;
    int sampleRate = 0;
    int channels = 1;
};

// A speech engine of the system voices: espeak-ng or flite. Neither is safe
// to call from two threads at once, so each engine owns one serial worker,
// and everything that reaches the engine's library runs there. The jobs on
// the worker never own the engine: its owners let go of it on their own
// threads, and its destructor waits for the jobs already on its worker before
// anything of the engine goes (a queue cannot end from one of its own jobs).
class SystemSpeechEngine {
public:
    // Answers whether the engine goes on; false stops it before its next chunk.
    using ChunkSink = std::function<bool(const EngineChunk&)>;

    virtual ~SystemSpeechEngine() = default;

    // "espeak-ng" or "flite": the word before ":" in the voices' identifiers.
    virtual std::string_view engineName() const = 0;
    // The quality word of every voice of the engine ("enhanced", "default").
    virtual std::string_view quality() const = 0;
    // The engine's voices that can speak, in the engine's order. On the worker.
    virtual std::vector<SystemVoice> voices() = 0;
    // The engine's own voice for a language tag, as a SystemVoice name; by
    // default the first voice of exactly that tag, else the first of its
    // language. On the worker.
    virtual std::optional<std::string> voiceFor(std::string_view language);
    // Speaks on the worker, handing each chunk to `sink` in order, and
    // returns when the text is spoken or the sink said stop. Throws
    // AurenError when the engine fails.
    virtual void synthesize(const EngineUtterance& utterance, const ChunkSink& sink) = 0;

    // The engine's one serial worker.
    virtual SerialQueue& worker() = 0;
};

}  // namespace auren
