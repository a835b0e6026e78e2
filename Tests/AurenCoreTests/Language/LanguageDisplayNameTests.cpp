#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Language/LanguageDisplayName.hpp"

namespace auren {
namespace LanguageDisplayNameTests {

struct Case {
    const char* identifier;
    const char* expected;
};

TEST(LanguageDisplayName, NamesLanguagesInEnglishAndEchoesWhatTheLocaleDataCannotName) {
    const Case cases[] = {
        {"en-US", "English (United States)"},
        {"fr-CA", "French (Canada)"},
        {"fr", "French"},
        {"EN_us", "English (United States)"},  // canonical form first
        {"zh-Hant-TW", "Chinese (Traditional, Taiwan)"},
        {"de-DE", "German (Germany)"},
        // Without a name of its own the identifier comes back as passed in,
        // not ICU's echo of the code nor a half-named "xx (United States)".
        {"xx", "xx"},
        {"xx_us", "xx_us"},
        {"qaa-YY", "qaa-YY"},
        {"", ""},
        {"und", "und"},
        {"123", "123"},
    };
    for (const auto& c : cases) EXPECT_EQ(languageDisplayName(c.identifier), c.expected) << c.identifier;
}

}  // namespace LanguageDisplayNameTests
}  // namespace auren
