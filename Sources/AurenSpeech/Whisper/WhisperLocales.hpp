#pragma once

#include <optional>
#include <string>
#include <vector>

namespace auren {

// Whisper's languages as locales. The supported locales are every locale ICU
// knows with a region whose language Whisper speaks ("fr-FR", "fr-CA", …,
// "en-GB", "en-US"), canonical and ascending; a locale is supported by the
// one of that list with the same identifier, else by one of the same
// language (preferring its region, then the language's likely region).
namespace WhisperLocales {

const std::vector<std::string>& supported();

std::optional<std::string> supportedLocale(const std::string& identifier);

// The Whisper language code of a supported locale ("fr-CA" gives "fr").
std::optional<std::string> language(const std::string& locale);

}  // namespace WhisperLocales

}  // namespace auren
