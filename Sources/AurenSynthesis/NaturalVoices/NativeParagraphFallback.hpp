#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenSynthesis/NaturalVoices/ParagraphFallback.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

namespace auren {

// Reads one paragraph the natural voice could not with a system voice: the
// system-voice renderer speaks it into "speech.caf" in a private scratch
// folder ("auren-fallback-<UUID>", 0700) under the root, the file becomes
// mono float samples at the asked rate, and the folder goes again whatever
// happened.
class NativeParagraphFallback final : public ParagraphFallback {
public:
    struct Services {
        NativeSpeechRenderer::Services renderer;
        // The file's samples; AudioSamples::mono unless a test says otherwise.
        std::function<std::vector<float>(const std::filesystem::path&, double)> convert;
        const SystemEnv* env = nullptr;  // required

        // The system voices' renderer's own services and `env`.
        static Services system(const SystemEnv& env);
    };

    NativeParagraphFallback(std::filesystem::path temporaryRoot, Services services);

    // The identifier of the system voice that best speaks the language.
    std::optional<std::string> defaultVoice(std::string_view language) const override;

    // Throws AurenError::unavailable when the named voice is not installed
    // any more or no voice speaks the language; the folder's, the renderer's
    // and the conversion's errors pass on unchanged.
    Read samples(const std::string& text, const std::optional<std::string>& voice, std::string_view language,
                 double sampleRate, std::stop_token stop = {}) const override;

private:
    // Removes a scratch folder; a failure is logged, never thrown.
    void remove(const std::filesystem::path& folder) const;

    std::filesystem::path temporaryRoot_;
    Services services_;
};

}  // namespace auren
