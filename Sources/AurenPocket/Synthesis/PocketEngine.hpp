#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace auren {

// One streaming synthesis of the natural-voice engine: the text goes in,
// then the end of text; frames of 24 kHz samples come out in order until
// none is left. `cancel` ends a session early.
class PocketEngineSession {
public:
    virtual ~PocketEngineSession() = default;
    virtual void speak(const std::string& text) = 0;
    virtual void endOfText() = 0;
    virtual std::optional<std::vector<float>> nextFrame() = 0;
    virtual void cancel() = 0;
};

// How a pack's engine is loaded: its default voice, the engine language and
// the pack folder.
struct PocketEngineSettings {
    std::string defaultVoice;
    std::string language;
    std::filesystem::path folder;
};

// A pack's loaded engine (its model and tokenizer); voices load on first use.
class PocketEngine {
public:
    // Loads a pack's engine; throws the engine's errors.
    using Loader = std::function<std::shared_ptr<PocketEngine>(const PocketEngineSettings&)>;

    virtual ~PocketEngine() = default;
    virtual std::unique_ptr<PocketEngineSession> session(const std::string& voice, float temperature,
                                                         std::uint64_t seed) = 0;
};

}  // namespace auren
