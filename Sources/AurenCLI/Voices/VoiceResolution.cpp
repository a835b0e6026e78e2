/*
 * Chooses one voice descriptor out of two sources, the system voices and the natural-voice
 * catalogue. Lookups of system voices build a NativeSpeechRenderer from the stored services, so
 * this class keeps no voice list between calls. resolveVoice passes to defaultVoice when no name
 * was typed, while savedVoice looks up an exact identifier. A null natural binding is allowed and
 * counts as no packs installed.
 */
#include "AurenCLI/Voices/VoiceResolution.hpp"

#include <utility>
#include <vector>

#include "AurenCLI/Console/Console.hpp"
#include "AurenCLI/Voices/NaturalVoicesCLI.hpp"
#include "AurenCLI/Voices/UserLanguages.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren {

VoiceResolution::Services VoiceResolution::Services::live(const SystemEnv& env) {
    Services services;
    services.systemVoices = NativeSpeechRenderer::Services::system(env);
    // A borrowed pointer to the process-wide binding, which is not owned here.
    services.natural = &NaturalVoicesCLI::process();
    services.environment = processEnvironment();
    services.note = [](const std::string& line) { Console::err(line); };
    return services;
}

VoiceResolution::VoiceResolution(Services services) : services_(std::move(services)) {}

VoiceDescriptor VoiceResolution::resolveVoice(const std::optional<std::string>& query,
                                              const std::optional<std::string>& language, bool explainDefault) const {
    if (!query) return defaultVoice(language, explainDefault);
    const NativeSpeechRenderer system({}, services_.systemVoices);
    const std::vector<VoiceDescriptor> voices = system.voices();
    // A natural identifier skips this first match, so a system voice cannot answer for it before
    // the natural lookup has run.
    if (!NaturalVoiceCatalog::isNatural(*query)) {
        if (std::optional<VoiceDescriptor> found = VoiceSelection::match(*query, voices, language)) return *found;
    }
    if (services_.natural) {
        // A known natural voice with a missing pack throws here and ends the search; only an empty
        // result goes on to the lines below.
        if (const std::optional<NaturalVoice> natural = services_.natural->resolve(*query)) {
            return NaturalVoiceCatalog::descriptor(*natural);
        }
    }
    // Matters for a query that skipped the first match; for others the same list has already been
    // searched with the same arguments.
    if (std::optional<VoiceDescriptor> found = VoiceSelection::match(*query, voices, language)) return *found;
    throw AurenError::unavailable("No installed voice is named \"" + *query + "\"" + NaturalVoicesCLI::voicesListed);
}

VoiceDescriptor VoiceResolution::defaultVoice(const std::optional<std::string>& language, bool explainDefault) const {
    // The given language wins, then the first preferred one: "fr" with a preference for "en-CA"
    // gives "fr", and "en-US" stays only when both are absent.
    std::string chosenLanguage = "en-US";
    if (language) {
        chosenLanguage = *language;
    } else if (const std::vector<std::string> preferred = UserLanguages::preferredTags(services_.environment);
               !preferred.empty()) {
        chosenLanguage = preferred.front();
    }
    const std::set<NaturalVoicePack> installed =
        services_.natural ? services_.natural->installedPacks() : std::set<NaturalVoicePack>{};
    if (const std::optional<NaturalVoice> natural = NaturalVoiceCatalog::defaultVoice(chosenLanguage, installed)) {
        return NaturalVoiceCatalog::descriptor(*natural);
    }

    const NativeSpeechRenderer system({}, services_.systemVoices);
    std::optional<VoiceDescriptor> chosen = system.bestVoice(chosenLanguage);
    if (!chosen) {
        const std::string identifier = system.defaultVoiceIdentifier();
        for (VoiceDescriptor& voice : system.voices()) {
            if (voice.id == identifier) {
                chosen = std::move(voice);
                break;
            }
        }
        // Thrown before the notes, which read the chosen voice's name and quality.
        if (!chosen) throw AurenError::unavailable("Speech voice is unavailable: " + identifier);
        // Only a language without a voice of its own is worth the hint.
        if (explainDefault && services_.note) {
            services_.note("No installed voice speaks " + chosenLanguage + "; reading with " + chosen->name + ".");
            if (chosen->quality != "premium") services_.note(std::string(VoiceSelection::premiumVoicesHint));
        }
    }
    return *chosen;
}

VoiceDescriptor VoiceResolution::savedVoice(const std::string& identifier) const {
    if (const std::optional<NaturalVoice> natural = NaturalVoiceCatalog::voice(identifier)) {
        return NaturalVoiceCatalog::descriptor(*natural);
    }
    const NativeSpeechRenderer system({}, services_.systemVoices);
    for (VoiceDescriptor& voice : system.voices()) {
        if (voice.id == identifier) return std::move(voice);
    }
    throw AurenError::unavailable("The voice this reading was started with is not installed any more: " + identifier);
}

std::set<std::string> VoiceResolution::voiceIdentifiers(const std::string& query,
                                                        const std::optional<std::string>& language) const {
    // Being a set, it stays at one entry when the query is already the identifier of the voice
    // found.
    std::set<std::string> identifiers{query};
    const NativeSpeechRenderer system({}, services_.systemVoices);
    if (const std::optional<VoiceDescriptor> found = VoiceSelection::match(query, system.voices(), language)) {
        identifiers.insert(found->id);
    }
    // Asks the catalogue directly, since NaturalVoicesCLI::resolve would throw for a pack that is
    // not installed.
    if (const std::optional<NaturalVoice> natural = NaturalVoiceCatalog::match(query)) {
        identifiers.insert(natural->id());
    }
    return identifiers;
}

}  // namespace auren
