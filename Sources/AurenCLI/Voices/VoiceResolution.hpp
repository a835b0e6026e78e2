#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "AurenCore/Base/Environment.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"

namespace auren {

class NaturalVoicesCLI;

// What the tool's `--voice` means: the voice of a new reading (a typed name
// or identifier, else the default voice for the text's language), the voice
// a resumed reading was made with, and the identifiers a typed name may
// stand for. System voices answer a typed name before natural voices do.
class VoiceResolution {
public:
    struct Services {
        // The installed system voices (flite's and espeak-ng's).
        NativeSpeechRenderer::Services systemVoices;
        // The natural voices' packs and names.
        NaturalVoicesCLI* natural = nullptr;
        // Read for the user's preferred languages.
        Environment environment;
        // One note on standard error (Console::err in the tool).
        std::function<void(const std::string&)> note;

        // The system voices, the process's natural-voice binding, the
        // process environment and the console.
        static Services live(const SystemEnv& env);
    };

    explicit VoiceResolution(Services services);

    // With a query: an installed system voice it names (a "pocket:" query
    // skips them), else the natural voice it names (NaturalVoicesCLI's
    // refusals pass on), else AurenError::unavailable "No installed voice is
    // named \"<query>\". See: murmel voices list". Without one: the default
    // natural voice of the language (else the first preferred language,
    // else "en-US") when its pack is installed, else the best system voice
    // for it, else the default English system voice after the note "No
    // installed voice speaks <language>; reading with <name>."; a system
    // voice chosen so that is not premium adds the hint of where more
    // voices come from. Notes only with `explainDefault`.
    VoiceDescriptor resolveVoice(const std::optional<std::string>& query, const std::optional<std::string>& language,
                                 bool explainDefault) const;

    // The catalogue's natural voice of the identifier (its pack checked
    // elsewhere), else the installed system voice of it, else
    // AurenError::unavailable "The voice this reading was started with is
    // not installed any more: <identifier>".
    VoiceDescriptor savedVoice(const std::string& identifier) const;

    // The query itself, the system voice it names in the language and the
    // natural voice it names.
    std::set<std::string> voiceIdentifiers(const std::string& query, const std::optional<std::string>& language) const;

private:
    VoiceDescriptor defaultVoice(const std::optional<std::string>& language, bool explainDefault) const;

    Services services_;
};

}  // namespace auren
