#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenCore/Vocabulary/PronunciationList.hpp"
#include "AurenSynthesis/Publishing/ExclusivePublisher.hpp"
#include "AurenSynthesis/Speech/RenderedAudio.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"
#include "AurenSynthesis/SystemVoices/SystemSpeechEngine.hpp"

namespace auren {

// What one render is asked for.
struct SpeechRenderRequest {
    std::string text;
    // "flite:slt", "espeak-ng:roa/fr"; none: the default English voice.
    std::optional<std::string> voiceIdentifier;
    // 0.0 … 1.0; none keeps the voice's own rate.
    std::optional<float> rate;
    // A new file ending in .wav, .caf or .m4a (any letter case).
    std::filesystem::path output;
};

// Speaks a text into an audio file with a system voice: espeak-ng's or
// flite's. It lists their voices ("<engine>:<voice>"; flite's rank as
// enhanced, espeak-ng's as default), picks the voice for a language, applies
// the user's pronunciations, has the engine speak on its own worker while
// the caller's thread writes the samples to a hidden 16-bit PCM temporary
// beside the output, encodes it to AAC for m4a, and publishes the file
// without ever replacing one.
class NativeSpeechRenderer {
public:
    using Pronunciations = std::function<PronunciationList()>;

    struct Services {
        // Asked in order; the real ones are the process's flite and espeak-ng.
        std::vector<std::shared_ptr<SystemSpeechEngine>> engines;
        // The locale variables read for the default voice and the user's
        // languages (LC_ALL, LC_MESSAGES, LANG, LANGUAGE).
        Environment environment;
        // Empty: the host's exclusive rename through `env`.
        ExclusivePublisher::ExclusiveRename exclusiveRename;
        const SystemEnv* env = nullptr;  // required

        // flite and espeak-ng, the process's environment and `env`.
        static Services system(const SystemEnv& env);
    };

    // Without a provider, no pronunciations apply.
    NativeSpeechRenderer(Pronunciations pronunciations, Services services);

    // Throws AurenError::unavailable "Speech voice is unavailable: <id>"
    // unless an installed voice has the identifier.
    void checkVoice(std::string_view identifier) const;
    // Every installed voice, engine by engine in the engines' order.
    std::vector<VoiceDescriptor> voices() const;
    // The engines' own voice for a language: flite's for English, else
    // espeak-ng's; none when neither has one.
    std::optional<std::string> systemVoiceIdentifier(std::string_view language) const;
    // VoiceSelection::best over the voices, the user's languages and region
    // and the engines' own voice.
    std::optional<VoiceDescriptor> bestVoice(std::string_view language) const;
    // The voice for the locale's English ("en-GB" under en_GB), else for
    // "en-US"; throws AurenError::unavailable "No installed English speech
    // voice is available." when there is none.
    std::string defaultVoiceIdentifier() const;

    // Renders the request. The checks come first, in this order: the text
    // (invalidInput "Speech text is empty."), an existing output
    // ("Speech output already exists: <path>"), the format ("Unsupported
    // speech output format .<ext>; use wav, caf, or m4a."), the rate, the
    // voice ("Speech voice is unavailable: <id>"). A stop request ends it at
    // once with CancellationError and stops the engine; after any failure
    // neither temporary remains and no file that was there is touched.
    RenderedAudio render(const SpeechRenderRequest& request, std::stop_token stop = {}) const;

private:
    struct FoundVoice {
        std::shared_ptr<SystemSpeechEngine> engine;
        std::string name;
    };
    std::optional<FoundVoice> find(std::string_view identifier) const;

    Pronunciations pronunciations_;
    Services services_;
};

}  // namespace auren
