/*
 * Checks the list of locales offered for Whisper and the lookup that maps a requested identifier
 * onto one of them. The list must be sorted, since membership is tested by binary search, and the
 * locale that the lookup gives is then passed on to the language lookup.
 */
#include "AurenSpeech/Whisper/WhisperLocales.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace auren {
namespace WhisperLocalesTests {

TEST(WhisperLocales, EveryWhisperLanguageWithItsRegionsSortedOnce) {
    const auto& locales = WhisperLocales::supported();
    EXPECT_TRUE(std::is_sorted(locales.begin(), locales.end()));
    // adjacent_find compares neighbours only, so it rules out duplicates just because the list is
    // sorted.
    EXPECT_EQ(std::adjacent_find(locales.begin(), locales.end()), locales.end());
    for (const char* locale : {"fr-FR", "fr-CA", "fr-BE", "en-GB", "en-US", "de-DE", "ja-JP", "es-MX", "nl-NL"})
        EXPECT_TRUE(std::binary_search(locales.begin(), locales.end(), locale)) << locale;
    // Languages Whisper does not speak, and locales without a region.
    for (const char* locale : {"ig-NG", "chr-US", "fr", "en"})
        EXPECT_FALSE(std::binary_search(locales.begin(), locales.end(), locale)) << locale;
}

TEST(WhisperLocales, ALocaleIsServedByItselfOrOneOfItsLanguage) {
    struct LocaleCase {
        const char* identifier;
        std::optional<std::string> supported;
        std::optional<std::string> language;
    };
    // Case and separator are normalised ("fr_ca" gives "fr-CA"), and a region not in the list
    // falls back to one of its language ("de-AQ" gives "de-DE").
    const LocaleCase cases[] = {
        {"fr-CA", "fr-CA", "fr"},
        {"fr_ca", "fr-CA", "fr"},
        {"fr", "fr-FR", "fr"},
        {"en", "en-US", "en"},
        {"en-GB", "en-GB", "en"},
        {"de-AQ", "de-DE", "de"},
        {"ig-NG", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WhisperLocales::supportedLocale(c.identifier), c.supported) << c.identifier;
        // A refused identifier has no locale to ask the language of.
        if (c.supported) {
            EXPECT_EQ(WhisperLocales::language(*c.supported), c.language) << c.identifier;
        }
    }
}

}  // namespace WhisperLocalesTests
}  // namespace auren
