#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenPocket/Voices/NaturalVoice.hpp"
#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

// The fixed catalogue of the natural voices and everything decided from it
// without touching the disk: identifiers, the voices offered, the default
// voice of each pack, the listing order and the match of a typed name.
// Which packs are installed is passed in.
namespace auren::NaturalVoiceCatalog {

// All 22 voices in catalogue order (the order `match` walks).
const std::vector<NaturalVoice>& all();
// The catalogue without the voices whose licence forbids commercial use:
// every lookup, list and match works on these 20.
const std::vector<NaturalVoice>& offered();

// "pocket:<en|fr>:<name>" read as (pack, name), the name of lower-case
// ASCII letters, digits and "_"; nothing for any other form.
std::optional<std::pair<NaturalVoicePack, std::string>> parse(std::string_view identifier);
// The offered voice an identifier names exactly.
std::optional<NaturalVoice> voice(std::string_view identifier);
// Whether the identifier begins with "pocket:" (nothing else is checked).
bool isNatural(std::string_view identifier);

// Alba for English, Estelle for French.
NaturalVoice defaultVoice(NaturalVoicePack pack);
// The default voice of the language's pack when that pack is installed.
std::optional<NaturalVoice> defaultVoice(const std::optional<std::string>& language,
                                         const std::set<NaturalVoicePack>& installed);
// The offered voices of the installed packs, pack by pack, each pack's
// default voice first and the rest by display name as a file browser sorts.
std::vector<NaturalVoice> voices(const std::set<NaturalVoicePack>& installed);
// The voice a typed name or identifier means: an identifier in any letter
// case, else a voice one of whose title, display name, descriptor name or
// engine name equals the text once folded; no partial matches.
std::optional<NaturalVoice> match(std::string_view text);

// The pack of a language tag's language ("en_GB" → English).
std::optional<NaturalVoicePack> packForLanguage(const std::optional<std::string>& language);

// A natural voice shown among system voices: its id, "<displayName>
// (Natural)", the pack's language code and the quality "natural".
VoiceDescriptor descriptor(const NaturalVoice& voice);

}  // namespace auren::NaturalVoiceCatalog
