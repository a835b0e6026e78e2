/*
 * Checks the two ways voices are presented for reading: ReadingVoiceList, a searchable list that
 * merges system voices with natural packs, and ReadingVoiceMenu, a flat menu that puts preferred
 * languages first. Both take plain descriptors, drop novelty voices, keep personal ones and build
 * names, locale names and sort order from them. A small set of made-up voices feeds the list
 * tests, each chosen to reach one rule. The expected texts depend on the English names of
 * languages and regions.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenSynthesis/Voices/ReadingVoiceList.hpp"
#include "AurenSynthesis/Voices/ReadingVoiceMenu.hpp"

namespace auren {
namespace ReadingVoiceListTests {

// The six values fill VoiceDescriptor by position. The flags default to false, so a row mentions
// them only when it tests them.
VoiceDescriptor voiceOf(const char* id, const char* name, const char* language, const char* quality,
                        bool novelty = false, bool personal = false) {
    return VoiceDescriptor{id, name, language, quality, novelty, personal};
}

// "made:alba" collides on purpose with the natural Alba, in name and in locale. "made:odd" has two
// suffixes, an unnamed language tag and a quality that is not known.
const std::vector<VoiceDescriptor> systemVoices{
    voiceOf("espeak-ng:en-us", "English (America)", "en-US", "default"),
    voiceOf("flite:slt", "slt", "en-US", "enhanced"),
    voiceOf("made:ava", "Ava (Premium)", "en-US", "premium"),
    voiceOf("made:eddy-gb", "Eddy (Enhanced)", "en-GB", "enhanced"),
    voiceOf("made:eddy-ca", "Eddy", "fr-CA", "default"),
    voiceOf("made:cafe", "Caf\xC3\xA9 Voice", "fr-FR", "default"),
    voiceOf("made:bubbles", "Bubbles", "en-US", "default", true),
    voiceOf("made:me", "My Voice", "en-US", "default", false, true),
    voiceOf("made:alba", "Alba (Natural)", "en", "default"),
    voiceOf("made:odd", "X (Premium) (Enhanced)", "xx-QQ", "unknown"),
};

// Reduces items to their identifiers in list order, so a comparison checks order and content
// together.
std::vector<std::string> idsOf(const std::vector<ReadingVoiceList::Item>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

TEST(ReadingVoiceList, ItemsAreCleanNamesInWordsSortedByNameLocaleQualityAndId) {
    const ReadingVoiceList list(systemVoices, {NaturalVoicePack::english, NaturalVoicePack::french});
    // Of the ten system voices only "made:bubbles" is missing; the personal voice "made:me" stays.
    // The other 20 are the offered natural voices of both packs.
    ASSERT_EQ(list.items.size(), 9U + 20U);  // no novelty voice

    // A natural and a system voice of one name and locale: the natural first.
    ASSERT_GE(list.items.size(), 2U);
    EXPECT_EQ(list.items[0].id, "pocket:en:alba");
    EXPECT_EQ(list.items[1].id, "made:alba");
    // The bracketed word comes from the quality and not from the name. The system voice arrived as
    // "Alba (Natural)" but has quality "default", so its suffix is cut and "System" takes its
    // place, which keeps the two apart.
    EXPECT_EQ(list.items[0].title(), "Alba (Natural), English");
    EXPECT_EQ(list.items[1].title(), "Alba (System), English");

    // Returns a copy, and on a missing identifier records a failure and hands back an empty item,
    // so the remaining expectations still run.
    const auto find = [&](const std::string& id) {
        for (const auto& item : list.items) {
            if (item.id == id) return item;
        }
        ADD_FAILURE() << id;
        return ReadingVoiceList::Item{};
    };
    // In order: identifier, cleaned name, language code, language name, locale name, quality and
    // the original tag.
    EXPECT_EQ(find("made:ava"), (ReadingVoiceList::Item{"made:ava", "Ava", "en", "English", "English (United States)",
                                                       "premium", "en-US"}));
    EXPECT_EQ(find("made:ava").detail(), "English (United States) \u00B7 Premium");
    EXPECT_EQ(find("made:ava").title(), "Ava (Premium), English (United States)");
    // "default" reads as "System", here even for a personal voice, and the unknown quality of
    // "made:odd" reads the same further down.
    EXPECT_EQ(find("made:me").qualityTitle(), "System");
    EXPECT_EQ(find("flite:slt").qualityTitle(), "Enhanced");
    // Each suffix goes once, in the fixed order.
    EXPECT_EQ(find("made:odd").name, "X (Premium)");
    // A tag the locale data cannot name stays as given.
    EXPECT_EQ(find("made:odd").localeName, "xx-QQ");
    EXPECT_EQ(find("made:odd").languageName, "xx");
    EXPECT_EQ(find("made:odd").detail(), "xx-QQ \u00B7 System");

    // The two Eddy voices stand together, by locale name.
    std::vector<std::string> eddies;
    for (const auto& item : list.items) {
        if (item.name == "Eddy") eddies.push_back(item.id);
    }
    EXPECT_EQ(eddies, (std::vector<std::string>{"made:eddy-gb", "made:eddy-ca"}));

    std::vector<std::string> codes;
    // Each base language appears once, although the items carry "en", "en-US" and "en-GB". The
    // code is what matching() expects as its language argument.
    for (const auto& language : list.languages) codes.push_back(language.code + "=" + language.name);
    EXPECT_EQ(codes, (std::vector<std::string>{"en=English", "fr=French", "xx=xx"}));
}

TEST(ReadingVoiceList, MatchingKeepsItemsHoldingEveryFoldedWord) {
    const ReadingVoiceList list(systemVoices, {NaturalVoicePack::english, NaturalVoicePack::french});
    struct Row {
        const char* query;
        std::optional<std::string> language;
        std::vector<std::string> expected;
    };
    // Words may come in any order and may be parts of words, as "prem" and "ENH" are. They are
    // sought in the name, the quality, the language and locale names and the tag, with case and
    // accents folded. The language argument is stricter: it must equal the item's code, so "fr"
    // works while "EN" and "en-US" find nothing.
    const std::vector<Row> rows{
        {"ava prem", std::nullopt, {"made:ava"}},
        {"prem ava", std::nullopt, {"made:ava"}},
        {"natural french", std::nullopt, {"pocket:fr:estelle"}},
        {"en-gb", std::nullopt, {"made:eddy-gb"}},
        {"canada", std::nullopt, {"made:eddy-ca"}},
        {"cafe", std::nullopt, {"made:cafe"}},
        {"CAF\xC3\x89", std::nullopt, {"made:cafe"}},
        {"eddy  ENH", std::nullopt, {"made:eddy-gb"}},
        {"eddy", std::string("fr"), {"made:eddy-ca"}},
        {"slt", std::string("EN"), {}},
        {"slt", std::string("en-US"), {}},
        {"nobody", std::nullopt, {}},
        // The identifier is not searched.
        {"espeak-ng", std::nullopt, {}},
    };
    for (const Row& row : rows) EXPECT_EQ(idsOf(list.matching(row.query, row.language)), row.expected) << row.query;

    // A query without words keeps every item in its order, but a language given beside it still
    // filters.
    EXPECT_EQ(list.matching("   ", std::nullopt), list.items);
    EXPECT_EQ(list.matching("", std::nullopt), list.items);
    const auto french = list.matching(" \t", std::string("fr"));
    EXPECT_EQ(idsOf(french), (std::vector<std::string>{"made:cafe", "made:eddy-ca", "pocket:fr:estelle"}));
}

TEST(ReadingVoiceList, EmptyWithoutVoicesOrPacks) {
    const ReadingVoiceList list({}, {});
    EXPECT_TRUE(list.items.empty());
    EXPECT_TRUE(list.languages.empty());
    EXPECT_TRUE(list.matching("ava", std::nullopt).empty());
    // A list made from a novelty voice alone must equal the empty one, in its languages too, so a
    // dropped voice leaves no language behind.
    EXPECT_EQ(ReadingVoiceList({voiceOf("n", "N", "en-US", "default", true)}, {}), list);
}

TEST(ReadingVoiceMenu, PreferredLanguagesFirstThenQualityThenLanguageAndName) {
    const std::vector<VoiceDescriptor> voices{
        voiceOf("ava", "Ava (Premium)", "en-US", "premium"),
        voiceOf("eddy-gb", "Eddy", "en-GB", "enhanced"),
        voiceOf("eddy-fr", "Eddy", "fr-FR", "default"),
        voiceOf("flite:slt", "slt", "en-US", "enhanced"),
        voiceOf("german", "German", "de", "premium"),
        voiceOf("q", "Q", "123", "default"),
        voiceOf("bubbles", "Bubbles", "en-US", "default", true),
        voiceOf("zoe", "Zoe (Premium)", "en-US", "premium"),
        voiceOf("espeak-ng:en-us", "English (America)", "en-US", "default", false, true),
    };
    // In order: identifier, full label, label without the language, quality, and whether the
    // language is preferred. The quality is appended only where the name does not already end with
    // it. The two Eddy voices share a name, so the language moves into the name itself and is not
    // repeated after the dash.
    const std::vector<ReadingVoiceMenu::Item> expected{
        {"ava", "Ava (Premium) \u2014 English (United States)", "Ava (Premium)", "premium", true},
        {"zoe", "Zoe (Premium) \u2014 English (United States)", "Zoe (Premium)", "premium", true},
        {"eddy-gb", "Eddy (English (United Kingdom)) (Enhanced)", "Eddy (English (United Kingdom)) (Enhanced)",
         "enhanced", true},
        {"flite:slt", "slt (Enhanced) \u2014 English (United States)", "slt (Enhanced)", "enhanced", true},
        {"espeak-ng:en-us", "English (America) \u2014 English (United States)", "English (America)", "default", true},
        {"eddy-fr", "Eddy (French (France))", "Eddy (French (France))", "default", true},
        {"german", "German (Premium) \u2014 German", "German (Premium)", "premium", false},
        {"q", "Q \u2014 123", "Q", "default", false},
    };
    // Preference goes by base language: "en-US" also lifts the en-GB voice, "fr_FR" works with an
    // underscore, and "bogus!" changes nothing. German is premium but not preferred, so it follows
    // even the default voices of English and French. Within one quality language comes before
    // name, which is why "English (America)" precedes the French Eddy.
    EXPECT_EQ(ReadingVoiceMenu::items(voices, {"en-US", "bogus!", "fr_FR"}), expected);

    // Without preferred languages quality leads, then the language's name.
    const auto plain = ReadingVoiceMenu::items(voices, {});
    // Nine voices went in and the novelty one is dropped, which also makes the indexes below
    // valid.
    ASSERT_EQ(plain.size(), 8U);
    EXPECT_EQ(plain[0].id, "ava");
    EXPECT_EQ(plain[1].id, "zoe");
    EXPECT_EQ(plain[2].id, "german");
    EXPECT_FALSE(plain[0].preferred);

    EXPECT_TRUE(ReadingVoiceMenu::items({}, {"en"}).empty());
    // A language preference does not bring a novelty voice back.
    EXPECT_TRUE(ReadingVoiceMenu::items({voiceOf("b", "Bubbles", "en-US", "default", true)}, {"en"}).empty());
}

}  // namespace ReadingVoiceListTests
}  // namespace auren
