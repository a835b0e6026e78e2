/*
 * Resolves an identifier against the catalogue first and the installed packs second, so an unknown
 * voice and a missing pack give different errors; the caller supplies the installed set.
 */
#include "AurenSynthesis/NaturalRendering/NaturalVoiceResolution.hpp"

#include <optional>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"

namespace auren::NaturalVoiceResolution {

NaturalVoice voice(std::string_view identifier, const std::set<NaturalVoicePack>& installed) {
    std::optional<NaturalVoice> found = NaturalVoiceCatalog::voice(identifier);
    if (!found) throw AurenError::unavailable("Speech voice is unavailable: " + std::string(identifier));
    if (!installed.contains(found->pack)) throw AurenError::unavailable(notInstalled(found->pack));
    return *found;
}

std::string notInstalled(NaturalVoicePack pack) {
    std::string sentence = "The " + std::string(naturalVoicePackLanguageName(pack)) +
                           " natural voices are not installed. Download them in Settings › Reading, or run murmel "
                           "setup --natural-voices";
    // The option is added before the full stop that ends the sentence.
    if (pack == NaturalVoicePack::french) sentence += " --language fr";
    return sentence + ".";
}

// Each pack other than French counts as English, so a pack in a third language needs a branch here
// and in notInstalled().
std::string language(NaturalVoicePack pack) { return pack == NaturalVoicePack::french ? "fr" : "en"; }

}  // namespace auren::NaturalVoiceResolution
