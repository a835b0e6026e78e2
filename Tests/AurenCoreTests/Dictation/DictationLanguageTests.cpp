/*
 * Checks how language identifiers are put in canonical form, compared, named, sorted and chosen.
 * The string rules come first, and the choices build on them: a supported language is picked from
 * the user's preferences and region, which may be read from locale variables, and a saved language
 * goes ahead of that pick. The larger tests run tables of inputs and expected results. The
 * environment is passed in as a value, so each case states the variables it depends on.
 */
#include "AurenCore/Dictation/DictationLanguage.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace DictationLanguageTests {

TEST(DictationLanguage, IdentifierIsCanonical) {
    // Underscores become hyphens, the language is lower-cased, a four-letter script gets a leading
    // capital and the region is upper-cased. Keywords after "@" are left as they are, underscore
    // included, and an empty piece, as in "EN--ca", is kept rather than dropped.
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
    // Pieces are trimmed but not made canonical, so "fr_ca" keeps its underscore. In the first
    // case the middle of the three pieces is blank and falls away.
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
    // A digit in front means there are no leading letters, so the code is empty rather than "en".
    EXPECT_EQ(DictationLanguage::languageCode("1en"), "");
}

TEST(DictationLanguage, SameLanguageIgnoresRegionButNotScript) {
    EXPECT_TRUE(DictationLanguage::sameLanguage("pt-BR", "pt-PT"));
    EXPECT_TRUE(DictationLanguage::sameLanguage("en_CA", "en-US"));
    // Neither side names the same subtags, but Taiwan implies the traditional script, so the two
    // match. A comparison of the written scripts alone would not see this.
    EXPECT_TRUE(DictationLanguage::sameLanguage("zh-TW", "zh-Hant"));
    EXPECT_FALSE(DictationLanguage::sameLanguage("zh-Hans", "zh-Hant"));
    EXPECT_FALSE(DictationLanguage::sameLanguage("sr-Latn", "sr-Cyrl"));
    // An empty identifier has no language, so it matches nothing, not even another empty one.
    EXPECT_FALSE(DictationLanguage::sameLanguage("", "en"));
    EXPECT_FALSE(DictationLanguage::sameLanguage("", ""));
}

TEST(DictationLanguage, PreferredPicksRegionThenLikelyRegionThenStandard) {
    // One entry is written with an underscore, while the results below expect "fr-CA": the pick is
    // returned in canonical form.
    const std::vector<std::string> supported{"fr-FR", "en-US", "fr_CA", "en-GB"};
    struct Case {
        std::vector<std::string> preferred;
        std::optional<std::string> region;
        const char* expected;
    };
    // For "en-AU" with region CA, neither en-AU nor en-CA is supported, so the likely region of
    // English gives en-US. A preference with no supported match passes the choice to the next one,
    // as "de" does to "en-GB". When none matches, the result is "en-CA", even though the supported
    // list does not hold it.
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
    // LANGUAGE supplies the list of languages, with "C" and the empty entry skipped. The region
    // comes from LANG instead: CH, not the CA of the first language.
    const Environment withLanguage{{"LANGUAGE", "fr_CA:C::en"}, {"LANG", "de_CH.UTF-8"}};
    EXPECT_EQ(DictationLanguage::preferredLanguages(withLanguage), (std::vector<std::string>{"fr_CA", "en"}));
    EXPECT_EQ(DictationLanguage::currentRegion(withLanguage), "CH");

    // An empty LC_ALL counts as unset, so LC_MESSAGES decides and goes ahead of LANG. The encoding
    // and the "@euro" modifier are cut off.
    const Environment messages{{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR.UTF-8@euro"}, {"LANG", "en_US.UTF-8"}};
    EXPECT_EQ(DictationLanguage::preferredLanguages(messages), std::vector<std::string>{"fr_FR"});
    EXPECT_EQ(DictationLanguage::currentRegion(messages), "FR");

    // The C locale names neither a language nor a region, so the system choice ends at the
    // standard "en-CA".
    const Environment plainC{{"LANG", "C.UTF-8"}};
    EXPECT_TRUE(DictationLanguage::preferredLanguages(plainC).empty());
    EXPECT_EQ(DictationLanguage::currentRegion(plainC), std::nullopt);
    EXPECT_EQ(DictationLanguage::preferredForSystem({"en-US", "fr-FR"}, plainC), "en-CA");
    // Belgian French is not supported, so the pick falls to French's likely region.
    EXPECT_EQ(DictationLanguage::preferredForSystem({"en-US", "fr-FR"}, {{"LANG", "fr_BE.UTF-8"}}), "fr-FR");
}

TEST(DictationLanguage, NameIsTheLocaleDataNameInTheGivenLanguage) {
    struct Case {
        const char* identifier;
        const char* locale;
        const char* expected;
    };
    const Case cases[] = {
        {"fr-CA", "en", "French (Canada)"},
        {"fr-CA", "fr", "français (Canada)"},
        {"fr_ca", "fr_CA", "français (Canada)"},  // both made canonical first
        {"en-GB", "de", "Englisch (Vereinigtes Königreich)"},
        {"zh-Hant-TW", "en-US", "Chinese (Traditional, Taiwan)"},
        // No name of its own: the identifier as passed, not ICU's echo of it.
        {"ee", "fr", "éwé"},
        {"xx-YY", "en", "xx-YY"},
        {"xx_yy", "fr", "xx_yy"},
        {"", "en", ""},
    };
    // The names are compared as exact text, so a different wording in the installed locale data
    // would fail a case too.
    for (const auto& c : cases)
        EXPECT_EQ(DictationLanguage::name(c.identifier, c.locale), c.expected) << c.identifier << " in " << c.locale;
}

TEST(DictationLanguage, OrderedAndGroupsPutEnglishThenFrenchThenTheRest) {
    using List = std::vector<std::string>;
    using Groups = std::vector<List>;
    struct Case {
        List identifiers;
        const char* locale;
        Groups expected;
    };
    // There are at most three groups, and an empty one is left out: without English, the French
    // group comes first. Within a group the display names set the order, so "en-GB" precedes
    // "en-US" because "United Kingdom" sorts before "United States".
    const Case cases[] = {
        {{"es", "fr-CA", "en-US", "en-GB", "fr-FR"}, "en", {{"en-GB", "en-US"}, {"fr-CA", "fr-FR"}, {"es"}}},
        {{"es", "en-US", "en-GB"}, "en", {{"en-GB", "en-US"}, {"es"}}},
        {{"de-DE", "fr-FR"}, "en", {{"fr-FR"}, {"de-DE"}}},
        {{}, "en", {}},
        // Canonical forms, each once.
        {{"en_us", "EN-US", "fr_ca"}, "en", {{"en-US"}, {"fr-CA"}}},
        // By the display name in the given language, not by identifier:
        // "Italian" before "Japanese", but "giapponese" before "italiano".
        {{"ja", "it"}, "en", {{"it", "ja"}}},
        {{"it", "ja"}, "it", {{"ja", "it"}}},
        // Code points, not collation: "finnois" before "éwé", since "é" is
        // U+00E9, though a French dictionary puts "éwé" first.
        {{"ee", "fi"}, "fr", {{"fi", "ee"}}},
        {{"fr-FR", "fr-CA"}, "fr", {{"fr-CA", "fr-FR"}}},
        // A language without a name sorts by its identifier among the rest.
        {{"xx", "de"}, "en", {{"de", "xx"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DictationLanguage::groups(c.identifiers, c.locale), c.expected) << c.locale;
        // The ordered list must equal the groups laid end to end, so the expected groups serve for
        // both checks.
        List flat;
        for (const auto& group : c.expected) flat.insert(flat.end(), group.begin(), group.end());
        EXPECT_EQ(DictationLanguage::ordered(c.identifiers, c.locale), flat) << c.locale;
    }
}

TEST(DictationLanguage, ResolvedTakesTheSavedLanguageElseTheRecognizersPreference) {
    // The two lists are not equal in rank: the first is tried before the second, which matters
    // because only the second holds "fr-CA".
    const RecognizerLocales locales({"fr-FR", "en-US"}, {"en-GB", "fr-CA"});
    const std::vector<std::string> french{"fr"};
    struct Case {
        std::optional<std::string> saved;
        std::optional<RecognizerLocales> recognizers;
        std::optional<std::string> expected;
    };
    // A missing and an empty saved value both mean no choice. French with region CA would match
    // "fr-CA" exactly, but the first list has a French of its own, so "fr-FR" is taken. With
    // nothing saved and no recognizers there is no result, not a standard language.
    const Case cases[] = {
        {"de-DE", locales, "de-DE"},
        {"de_de", std::nullopt, "de_de"},  // as saved, not made canonical
        {"", locales, "fr-FR"},            // the speech recognizer's French
        {std::nullopt, locales, "fr-FR"},
        {"", std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationLanguage::resolved(c.saved, c.recognizers, french, "CA"), c.expected)
            << c.saved.value_or("(none)");
    // The first list wins with "en-US" although the second has the exact "en-GB". Once the first
    // list is empty, as in the next check, the second is used and the exact match is found.
    EXPECT_EQ(DictationLanguage::resolvedForSystem(std::nullopt, locales, {{"LANG", "en_GB.UTF-8"}}), "en-US");
    EXPECT_EQ(DictationLanguage::resolvedForSystem(std::nullopt, RecognizerLocales({}, {"en-GB", "en-US"}),
                                                   {{"LANG", "en_GB.UTF-8"}}),
              "en-GB");
}

TEST(DictationLanguage, MeetingLocalesAreTheSavedNonEmptyEntriesElseTheDictationLanguage) {
    using List = std::vector<std::string>;
    struct Case {
        std::optional<List> saved;
        std::optional<std::string> dictation;
        std::optional<List> expected;
    };
    // Empty entries are dropped first; if none is left, the dictation language becomes the only
    // entry. A list holding just "" therefore acts like a missing one. Without a dictation
    // language either, the result is no value rather than an empty list.
    const Case cases[] = {
        {List{"", "fr-CA"}, "en-US", List{"fr-CA"}},
        {List{""}, "en-US", List{"en-US"}},
        {List{}, "en-US", List{"en-US"}},
        {std::nullopt, "en-US", List{"en-US"}},
        {List{" fr ", "", "de"}, std::nullopt, List{" fr ", "de"}},  // not trimmed
        {List{""}, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DictationLanguage::meetingLocales(c.saved, c.dictation), c.expected)
            << c.dictation.value_or("(none)");
}

}  // namespace DictationLanguageTests
}  // namespace auren
