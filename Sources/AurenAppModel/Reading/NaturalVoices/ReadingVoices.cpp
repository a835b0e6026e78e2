/*
 * Settles which voice a reading is made with and what that voice is called. An entry that names a
 * voice gets exactly that voice or an error, never a substitute. Only an entry without one goes
 * through the fallbacks, from natural voice to best system voice to default voice. The installed
 * packs, system voices and lookups reach the choice through a World value.
 */
#include "AurenAppModel/Reading/NaturalVoices/ReadingVoices.hpp"


#include "AurenContent/ReadingPipeline/ReadingResumeVoice.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/SystemVoices/NativeSpeechRenderer.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/ReadingVoiceMenu.hpp"

namespace auren::ReadingVoices {

World world(const NativeSpeechRenderer& system, std::set<NaturalVoicePack> installed,
            std::vector<std::string> preferredLanguages) {
    // The voice list is taken now, while the two lambdas ask the renderer again on each call
    // through a captured reference.
    return World{std::move(installed), system.voices(),
                 [&system](std::string_view language) { return system.bestVoice(language); },
                 [&system] { return system.defaultVoiceIdentifier(); }, std::move(preferredLanguages)};
}

VoiceDescriptor voice(const ReadingEntry& entry, const std::optional<std::string>& language,
                      const std::optional<ReadingManifest>& saved, const World& world) {
    const std::optional<std::string> wanted = entry.voiceIdentifier ? entry.voiceIdentifier : entry.requestedVoice;
    // The errors below show the stored name, or the identifier when no name was stored.
    const std::string shown = entry.voiceName.value_or(wanted.value_or(""));
    // Comes before the choice, so a reading with parts of another revision fails with this message
    // even when its voice is missing too.
    if (saved) ReadingResumeVoice::checkRevision(*saved, "Delete this reading and make it again.");

    if (wanted && NaturalVoiceCatalog::isNatural(*wanted)) {
        // An identifier can count as natural and still have no catalogue entry; it is refused here
        // and not looked for among the system voices.
        const auto natural = NaturalVoiceCatalog::voice(*wanted);
        if (!natural) {
            throw AurenError::unavailable("The voice " + shown +
                                          " is not available. Delete this reading and make it again with another "
                                          "voice.");
        }
        if (!world.installed.contains(natural->pack)) {
            throw AurenError::unavailable("The " + std::string(naturalVoicePackLanguageName(natural->pack)) +
                                          " natural voices are not installed. Download them in Settings › Reading, "
                                          "then choose Resume.");
        }
        return NaturalVoiceCatalog::descriptor(*natural);
    }
    if (wanted) {
        for (const VoiceDescriptor& system : world.systemVoices) {
            if (system.id == *wanted) return system;
        }
        throw AurenError::unavailable("The voice " + shown +
                                      " is not installed any more. Delete this reading and make it again with "
                                      "another voice.");
    }

    // With no language given and {"de-DE", "en-US"} preferred, this is "de-DE"; with an empty list
    // it is "en-US".
    const std::string chosen = language ? *language
                               : !world.preferredLanguages.empty() ? world.preferredLanguages.front()
                                                                   : std::string("en-US");
    if (const auto natural = NaturalVoiceCatalog::defaultVoice(chosen, world.installed)) {
        return NaturalVoiceCatalog::descriptor(*natural);
    }
    if (world.bestSystemVoice) {
        if (auto best = world.bestSystemVoice(chosen)) return *best;
    }
    if (world.defaultSystemVoice) {
        // The default counts only if its identifier is in the voice list; otherwise the last error
        // below is thrown. An error of the lookup itself passes to the caller.
        const std::string fallback = world.defaultSystemVoice();
        for (const VoiceDescriptor& system : world.systemVoices) {
            if (system.id == fallback) return system;
        }
    }
    throw AurenError::unavailable(
        "No speech voice is installed. Install a system voice (the espeak-ng or flite packages).");
}

std::string name(const VoiceDescriptor& voice, const std::vector<VoiceDescriptor>& systemVoices) {
    if (const auto natural = NaturalVoiceCatalog::voice(voice.id)) return natural->title();
    for (const ReadingVoiceMenu::Item& item : ReadingVoiceMenu::items(systemVoices, {})) {
        if (item.id == voice.id) return item.name;
    }
    return voice.name;
}

}  // namespace auren::ReadingVoices
