#include "AurenCore/Dictation/DictationLanguage.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace DictationLanguageTests {

TEST(DictationLanguage, IdentifierIsCanonical) {
    const std::pair<const char*, const char*> cases[] = {
        {"en_us", "en-US"},
        {"EN_us", "en-US"},
        {"zh-hant-tw", "zh-Hant-TW"},
        {"es-419", "es-419"},
        {"de-de-u-co-PHONEBK", "de-DE-u-co-phonebk"},
        {"sr-latn-rs@calendar=Gregorian_X", "sr-Latn-RS@calendar=Gregorian_X"},
        {"EN--ca", "en--CA"},
        {"en-X-PRIVATE-ab", "en-x-private-ab"},  // all after a singleton lower-cased
        {"en-1-AB", "en-1-ab"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(DictationLanguage::identifier(input), expected) << input;
}

TEST(DictationLanguage, ListCutsAtCommasAndDropsBlankPieces) {
    using List = std::vector<std::string>;
    const std::pair<const char*, List> cases[] = {
        {" fr_ca , ,EN-us\n", List{"fr_ca", "EN-us"}},
        {"", List{}},
        {" ,\t, ", List{}},
        {"en-US", List{"en-US"}},
        {"a b,c", List{"a b", "c"}},  // inner white space is kept
        {",fr,", List{"fr"}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(DictationLanguage::list(text), expected) << text;
}

TEST(DictationLanguage, LanguageCodeIsTheLeadingLetters) {
    EXPECT_EQ(DictationLanguage::languageCode("en-CA"), "en");
    EXPECT_EQ(DictationLanguage::languageCode("en_CA"), "en");
    EXPECT_EQ(DictationLanguage::languageCode("FR"), "fr");
    EXPECT_EQ(DictationLanguage::languageCode("zh-Hant-TW"), "zh");
    EXPECT_EQ(DictationLanguage::languageCode("1en"), "");
}

TEST(DictationLanguage, SameLanguageIgnoresRegionButNotScript) {
    EXPECT_TRUE(DictationLanguage::sameLanguage("pt-BR", "pt-PT"));
    EXPECT_TRUE(DictationLanguage::sameLanguage("en_CA", "en-US"));
    EXPECT_TRUE(DictationLanguage::sameLanguage("zh-TW", "zh-Hant"));
    EXPECT_FALSE(DictationLanguage::sameLanguage("zh-Hans", "zh-Hant"));
    EXPECT_FALSE(DictationLanguage::sameLanguage("sr-Latn", "sr-Cyrl"));
    EXPECT_FALSE(DictationLanguage::sameLanguage("", "en"));
    EXPECT_FALSE(DictationLanguage::sameLanguage("", ""));
}

TEST(DictationLanguage, PreferredPicksRegionThenLikelyRegionThenStandard) {
    const std::vector<std::string> supported{"fr-FR", "en-US", "fr_CA", "en-GB"};
    struct Case {
        std::vector<std::string> preferred;
        std::optional<std::string> region;
        const char* expected;
    };
    const Case cases[] = {
        {{"fr-CA"}, std::nullopt, "fr-CA"},
        {{"fr"}, "CH", "fr-FR"},   // no Swiss French: the likely region of French
        {{"fr"}, "ca", "fr-CA"},   // the current region, upper-cased
        {{"en-AU"}, "CA", "en-US"},
        {{"de"}, std::nullopt, "en-CA"},
        {{"de", "en-GB"}, std::nullopt, "en-GB"},
        {{}, std::nullopt, "en-CA"},
    };
    for (const auto& c : cases) EXPECT_EQ(DictationLanguage::preferred(supported, c.preferred, c.region), c.expected);
    EXPECT_EQ(DictationLanguage::preferred({}, {"en-US"}, "US"), "en-CA");
}

TEST(DictationLanguage, SystemPreferencesComeFromTheLocaleEnvironment) {
    const Environment withLanguage{{"LANGUAGE", "fr_CA:C::en"}, {"LANG", "de_CH.UTF-8"}};
    EXPECT_EQ(DictationLanguage::preferredLanguages(withLanguage), (std::vector<std::string>{"fr_CA", "en"}));
    EXPECT_EQ(DictationLanguage::currentRegion(withLanguage), "CH");

    const Environment messages{{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR.UTF-8@euro"}, {"LANG", "en_US.UTF-8"}};
    EXPECT_EQ(DictationLanguage::preferredLanguages(messages), std::vector<std::string>{"fr_FR"});
    EXPECT_EQ(DictationLanguage::currentRegion(messages), "FR");

    const Environment plainC{{"LANG", "C.UTF-8"}};
    EXPECT_TRUE(DictationLanguage::preferredLanguages(plainC).empty());
    EXPECT_EQ(DictationLanguage::currentRegion(plainC), std::nullopt);
    EXPECT_EQ(DictationLanguage::preferredForSystem({"en-US", "fr-FR"}, plainC), "en-CA");
    EXPECT_EQ(DictationLanguage::preferredForSystem({"en-US", "fr-FR"}, {{"LANG", "fr_BE.UTF-8"}}), "fr-FR");
}

}  // namespace DictationLanguageTests
}  // namespace auren
