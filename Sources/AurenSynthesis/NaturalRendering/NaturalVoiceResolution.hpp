#pragma once

#include <set>
#include <string>
#include <string_view>

#include "AurenPocket/Voices/NaturalVoice.hpp"

// Which natural voice an identifier names, given the packs installed. Pure.
namespace auren::NaturalVoiceResolution {

// The offered voice of the identifier when its pack is installed. Throws
// AurenError::unavailable "Speech voice is unavailable: <id>" for an
// identifier the catalogue does not offer, else `notInstalled(pack)`.
NaturalVoice voice(std::string_view identifier, const std::set<NaturalVoicePack>& installed);

// "The English natural voices are not installed. Download them in Settings ›
// Reading, or run murmel setup --natural-voices." (French: "... --language
// fr.").
std::string notInstalled(NaturalVoicePack pack);

// The language a natural voice's text is checked, spoken and read back in:
// "fr" for the French pack, "en" otherwise.
std::string language(NaturalVoicePack pack);

}  // namespace auren::NaturalVoiceResolution
