/*
 * Feeds sample texts to the language detector and compares its optional two-letter code: a
 * two-sentence paragraph in English, French or Hebrew must be named, while a greeting, digits or
 * no text at all must give no answer.
 */
#include "AurenContent/ReadingOutput/ReadingLanguage.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace ReadingLanguageTests {

TEST(ReadingLanguage, DetectsTheLanguageOfAParagraphOnly) {
    struct Case {
        const char* text;
        // Empty means that the detector must decline to answer. Comparing optionals keeps that
        // apart from a wrong code: "en" where nothing is expected fails the test just as "fr"
        // would.
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"The old lighthouse keeper climbed the narrow stairs every evening to light the lamp. Ships passing in the "
         "night relied on its steady beam to find their way safely around the rocks and into the harbour.",
         "en"},
        {"Le vieux gardien du phare montait chaque soir l'escalier étroit pour allumer la lampe. Les navires qui "
         "passaient dans la nuit comptaient sur son faisceau pour contourner les rochers et entrer dans le port.",
         "fr"},
        {"\u05D4\u05E9\u05D5\u05DE\u05E8 \u05D4\u05D6\u05E7\u05DF \u05E9\u05DC \u05D4\u05DE\u05D2\u05D3\u05DC\u05D5\u05E8 "
         "\u05E2\u05DC\u05D4 \u05D1\u05DE\u05D3\u05E8\u05D2\u05D5\u05EA \u05D4\u05E6\u05E8\u05D5\u05EA \u05D1\u05DB\u05DC "
         "\u05E2\u05E8\u05D1 \u05DB\u05D3\u05D9 \u05DC\u05D4\u05D3\u05DC\u05D9\u05E7 \u05D0\u05EA \u05D4\u05DE\u05E0\u05D5"
         "\u05E8\u05D4. \u05D4\u05E1\u05E4\u05D9\u05E0\u05D5\u05EA \u05E9\u05E2\u05D1\u05E8\u05D5 \u05D1\u05DC\u05D9\u05DC\u05D4 "
         "\u05E1\u05DE\u05DB\u05D5 \u05E2\u05DC \u05D4\u05D0\u05D5\u05E8 \u05E9\u05DC\u05D5.",
         "he"},
        {"Hello there", std::nullopt},
        {"", std::nullopt},
        {"12345 67890", std::nullopt},
    };
    for (const Case& test : cases) {
        // The cases share one assertion, so a failure is told apart by the text it came from.
        SCOPED_TRACE(test.text);
        EXPECT_EQ(ReadingLanguage::detect(test.text), test.expected);
    }
}

}  // namespace ReadingLanguageTests
}  // namespace auren
