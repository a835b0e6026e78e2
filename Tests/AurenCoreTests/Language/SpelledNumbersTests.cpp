/*
 * Checks that digits in a text are replaced by the number words of the given language, with
 * everything else left as it was.
 */
#include <gtest/gtest.h>

#include <string>

#include "AurenCore/Language/SpelledNumbers.hpp"

namespace auren {
namespace SpelledNumbersTests {

// Each spelled number brings a space on both sides and the text's own spaces stay, hence the
// doubled spaces in the expected strings: "1 234" in English has three between its numbers, one
// from each spelling and one original. Digits that follow a letter, as in "A4", are left alone,
// and a 30-digit run is read digit by digit.
TEST(SpelledNumbers, SpellsOutDigitRuns) {
    struct Case {
        const char* text;
        const char* language;
        const char* expected;
    };
    const Case cases[] = {
        {"I have 3 apples", "en", "I have  three  apples"},
        {"no digits here", "en", "no digits here"},
        {"A4 and x2", "en", "A4 and x2"},
        {"3rd", "en", " three rd"},
        {"-5 and \u22125", "en-US", " minus five  and  minus five "},
        {"2.5", "en", " two point five "},
        {"1,234", "en", " one thousand two hundred thirty-four "},
        {"007", "en", " seven "},
        {"1.2.3", "en", " one two three "},  // not one number: spelled piece by piece
        {"000.7", "en", " zero point seven "},
        {"- and \u2212 alone", "en", "- and \u2212 alone"},
        {"1 234 \u20ac", "fr", " mille deux cent trente-quatre  \u20ac"},
        {"1,5", "fr-CA", " un virgule cinq "},
        {"12\u00a0345\u202f678", "fr", " douze millions trois cent quarante-cinq mille six cent soixante-dix-huit "},
        {"1 234", "en", " one   two hundred thirty-four "},  // English joins no groups
        {"123456789012345678901234567890", "en",
         " one two three four five six seven eight nine zero one two three four five six seven eight nine zero one "
         "two three four five six seven eight nine zero "},
    };
    for (const auto& c : cases) EXPECT_EQ(SpelledNumbers::spellingOut(c.text, c.language), c.expected) << c.text;
}

}  // namespace SpelledNumbersTests
}  // namespace auren
