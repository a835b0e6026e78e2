#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenSynthesis/Speech/VoiceDescriptor.hpp"

// The pure decisions among system voices: which voice reads a language when
// the user chose none, which voice a typed name means, how voices sharing a
// name across languages are labelled, and the hint that points to more
// voices. The voices are always passed in.
namespace auren::VoiceSelection {

// The comparison form of every name match: folded for case, diacritics and
// width without a locale, white space collapsed to single spaces and dropped
// at both ends.
std::string normalized(std::string_view text);
// The lower-case language code of a tag ("en" of "en_US"); nothing when the
// tag has none.
std::optional<std::string> languageCode(std::string_view tag);

// 3 for "premium", 2 for "enhanced", 1 for "default", 0 for anything else.
int qualityRank(std::string_view quality);

// The voice that reads `language` when the user chose none: never a novelty
// or personal voice; the best quality first, then the closest region (the
// exact tag asked for, then the earliest preferred language, then the
// current region), then the system's own default, then by name and id.
std::optional<VoiceDescriptor> best(std::string_view language, const std::vector<VoiceDescriptor>& voices,
                                    const std::vector<std::string>& preferredLanguages,
                                    const std::optional<std::string>& currentRegion,
                                    const std::optional<std::string>& systemDefault);

// The voice a typed query means: an exact identifier, then one ignoring
// case, then a name or display name, then a "<name> (<quality or language>)"
// form, then a base name; among several the one of `language`, then the best
// ranked. Nothing for an empty query or a name no voice bears.
std::optional<VoiceDescriptor> match(std::string_view query, const std::vector<VoiceDescriptor>& voices,
                                     const std::optional<std::string>& language);

// Voice id → its name, with " (<language in words>)" added where the name is
// borne in more than one language ("Eddy (French (France))").
std::map<std::string, std::string> displayNames(const std::vector<VoiceDescriptor>& voices);

// A text ending in a parenthesised part, as (base, inner): "Eddy (French
// (Canada))" gives ("Eddy", "French (Canada)"); nothing when either is
// empty or the parentheses do not close.
std::optional<std::pair<std::string, std::string>> splitSuffix(std::string_view text);
// The voice's name without a final " (Premium)" or " (Enhanced)".
std::string baseName(const VoiceDescriptor& voice);
// Whether a language in words ("French (Canada)", "English (UK)", "fr_CA")
// names the voice's language tag.
bool languageMatches(std::string_view text, std::string_view voiceLanguage);

// Where more voices come from on this system.
extern const std::string_view premiumVoicesHint;

}  // namespace auren::VoiceSelection
