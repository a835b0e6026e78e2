#pragma once

#include <filesystem>
#include <memory>

struct whisper_context;

namespace auren {

// A Whisper model file loaded once by whisper.cpp, without a decoder state:
// shared read-only by every analyzer of that model, each decoding with a
// state of its own.
class WhisperModelContext {
public:
    // Throws AurenError::unavailable naming the file when it does not load.
    static std::shared_ptr<const WhisperModelContext> load(const std::filesystem::path& modelFile);

    ~WhisperModelContext();
    WhisperModelContext(const WhisperModelContext&) = delete;
    WhisperModelContext& operator=(const WhisperModelContext&) = delete;

    whisper_context* context() const noexcept { return context_; }

    // Whether whisper.cpp is part of this build.
    static bool available() noexcept;

private:
    explicit WhisperModelContext(whisper_context* context) : context_(context) {}
    whisper_context* context_ = nullptr;
};

}  // namespace auren
