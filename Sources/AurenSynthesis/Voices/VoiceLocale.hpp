#pragma once

#include <optional>
#include <string>
#include <string_view>

// What the voice lists read of locale data, through ICU: language tags, the
// United States English names of languages and regions, the comparison a
// file browser sorts names by, and the plain order of texts.
namespace auren::VoiceLocale {

// The lower-case language code of a tag read as a language identifier
// ("en-US", "en_US", "EN", "fr"); nothing when the tag has none.
std::optional<std::string> languageCode(std::string_view tag);
// The upper-case region code of a tag ("GB" of "en-gb", "419" of "es-419");
// nothing when the tag names no region.
std::optional<std::string> regionCode(std::string_view tag);
// The tag as tags are compared: every "_" made "-", then lower-cased.
std::string tagForm(std::string_view tag);

// The United States English name of a language code ("French"); nothing
// when the locale data have none.
std::optional<std::string> languageName(std::string_view code);
// The United States English name of a region code ("United Kingdom").
std::optional<std::string> regionName(std::string_view region);
// The United States English name of a whole tag, its "-" read as "_"
// ("English (United States)"); nothing when the locale data cannot name
// its language.
std::optional<std::string> localeName(std::string_view tag);
// `localeName`, else the tag as given.
std::string localeNameOrTag(std::string_view tag);

// The order in which a file browser lists names: case-insensitive, digits
// by their numeric value, in the user's locale (the root locale when the
// process has none). Negative, zero or positive.
int standardCompare(std::string_view a, std::string_view b);
// Plain order: canonical composition, then code point order; neither locale-
// aware nor case-insensitive ("Zoe" before "ava").
bool plainLess(std::string_view a, std::string_view b);

}  // namespace auren::VoiceLocale
