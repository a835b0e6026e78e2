/*
 * Runs the detector over a clear English text, a text of digits and ill-formed bytes, then checks
 * which names map to a language code. The text checks repeat for both efforts, so they hold only
 * what must be true of either.
 */
#include "AurenCore/TextLanguage/TextLanguageDetection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace TextLanguageDetectionTests {

using TextLanguageDetection::Effort;

const std::string englishParagraph =
    "The old lighthouse keeper climbed the narrow stairs every evening to light the lamp. Ships passing in the "
    "night relied on its steady beam to find their way safely around the rocks and into the harbour.";

TEST(TextLanguageDetection, ReadsTheLanguagesOfAText) {
    for (const Effort effort : {Effort::usual, Effort::bestEffort}) {
        const auto english = TextLanguageDetection::detect(englishParagraph, effort);
        EXPECT_TRUE(english.reliable);
        EXPECT_EQ(english.summary, "en");
        EXPECT_EQ(english.top[0].code, "en");
        EXPECT_GE(english.top[0].percent, 90);

        // Digits carry no language, so the summary must be a code that isLanguage refuses, and the
        // first place must hold no share of the text.
        const auto digits = TextLanguageDetection::detect("12345 67890", effort);
        EXPECT_FALSE(TextLanguageDetection::isLanguage(digits.summary)) << digits.summary;
        EXPECT_EQ(digits.top[0].percent, 0);
    }
    // Ill-formed bytes are read as U+FFFD, never refused.
    EXPECT_EQ(TextLanguageDetection::detect(englishParagraph + "\xff\xfe", Effort::usual),
              TextLanguageDetection::detect(englishParagraph + "\uFFFD\uFFFD", Effort::usual));
}

TEST(TextLanguageDetection, NamesCLD2sCodesAndTellsALanguageFromNone) {
    struct Case {
        std::string name;
        std::optional<std::string> code;
    };
    // A region is dropped ("fr-CA" gives "fr") but a script that tells languages apart stays
    // ("zh-Hant"). "un" gives no code, in step with isLanguage refusing it below.
    const std::vector<Case> cases{
        {"en", "en"}, {"fr-CA", "fr"}, {"en-US", "en"}, {"zh-Hant", "zh-Hant"}, {"iw", "iw"}, {"un", std::nullopt},
        {"no such language", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(TextLanguageDetection::codeNamed(c.name), c.code) << c.name;

    for (const std::string code : {"en", "fr", "zh-Hant"}) EXPECT_TRUE(TextLanguageDetection::isLanguage(code));
    for (const std::string code : {"", "un", "xxx"}) EXPECT_FALSE(TextLanguageDetection::isLanguage(code)) << code;
}

}  // namespace TextLanguageDetectionTests
}  // namespace auren
