/*
 * Chooses an engine's voice for a language: one with the same tag wins, else the first listed of
 * the same language, so the order of voices() matters.
 */
#include "AurenSynthesis/SystemVoices/SystemSpeechEngine.hpp"

#include "AurenSynthesis/Voices/VoiceLocale.hpp"

namespace auren {

std::optional<std::string> SystemSpeechEngine::voiceFor(std::string_view language) {
    const auto code = VoiceLocale::languageCode(language);
    if (!code) return std::nullopt;
    const std::vector<SystemVoice> listed = voices();
    const std::string want = VoiceLocale::tagForm(language);
    for (const SystemVoice& voice : listed) {
        if (VoiceLocale::tagForm(voice.language) == want) return voice.name;
    }
    // With "fr-CA" wanted and only "fr-FR" listed, this pass finds the voice.
    for (const SystemVoice& voice : listed) {
        if (VoiceLocale::languageCode(voice.language) == code) return voice.name;
    }
    return std::nullopt;
}

}  // namespace auren
