/*
 * Pins the rules of VoiceSelection: best chooses a voice for a language, match finds the voice a
 * person named, and displayNames makes shared names distinguishable. The smaller helpers beneath
 * them, for normalizing text, reading language tags, splitting suffixes and ranking quality, are
 * tested on their own as well. Most tests read one constant set of installed voices; those that
 * need more voices copy it first. The last test feeds malformed text to all of these and to the
 * list, menu and catalogue.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/ReadingVoiceList.hpp"
#include "AurenSynthesis/Voices/ReadingVoiceMenu.hpp"
#include "AurenSynthesis/Voices/VoiceSelection.hpp"

namespace auren {
namespace VoiceSelectionTests {

// Novelty and personal are the last two flags. They default to false, which leaves a voice open to
// selection by best.
VoiceDescriptor voiceOf(const char* id, const char* name, const char* language, const char* quality,
                        bool novelty = false, bool personal = false) {
    return VoiceDescriptor{id, name, language, quality, novelty, personal};
}

// Voices shaped as espeak-ng's ("default") and flite's ("enhanced"), and a
// few made up to reach the other rules.
const std::vector<VoiceDescriptor> installed{
    voiceOf("espeak-ng:en-us", "English (America)", "en-US", "default"),
    voiceOf("espeak-ng:en", "English (Great Britain)", "en-GB", "default"),
    voiceOf("espeak-ng:fr", "French (France)", "fr-FR", "default"),
    voiceOf("espeak-ng:fr-be", "French (Belgium)", "fr-BE", "default"),
    voiceOf("espeak-ng:de", "German", "de", "default"),
    voiceOf("flite:slt", "slt", "en-US", "enhanced"),
    voiceOf("flite:kal", "kal", "en-US", "enhanced"),
    voiceOf("flite:awb", "awb", "en-GB", "enhanced"),
    voiceOf("made:eddy-gb", "Eddy", "en-GB", "enhanced"),
    voiceOf("made:eddy-fr", "Eddy", "fr-FR", "default"),
    voiceOf("made:eddy-ca", "Eddy", "fr-CA", "default"),
    voiceOf("made:ava-premium", "Ava (Premium)", "en-US", "premium", true),
    voiceOf("made:me", "Me", "de-DE", "premium", false, true),
};

// Gives "none" for an empty optional, so a table row can expect a missing voice in the same column
// as an identifier.
std::string idOf(const std::optional<VoiceDescriptor>& voice) { return voice ? voice->id : "none"; }

TEST(VoiceSelection, NormalizedFoldsAndCollapsesAndLanguageCodeReadsTags) {
    // Accent and case go, and the mixed run of blank, tab and newline becomes one blank.
    EXPECT_EQ(VoiceSelection::normalized("  \xC3\x89lodie \t\n SMITH "), "elodie smith");
    EXPECT_EQ(VoiceSelection::normalized("\xEF\xBC\xA5lodie"), "elodie");  // full-width E
    // The no-break space and the em space count as blanks too, so this text normalizes to nothing.
    EXPECT_EQ(VoiceSelection::normalized("\u00A0\u2003"), "");
    struct Row {
        const char* tag;
        std::optional<std::string> code;
    };
    // The code is the first part of the tag in lower case, with either separator; script and
    // region are ignored. A first part without letters gives no code, as "123" and "-" show.
    for (const Row& row : std::vector<Row>{{"en-US", "en"}, {"en_US", "en"}, {"EN", "en"}, {"fr", "fr"},
                                           {"zh-Hant-TW", "zh"}, {"", std::nullopt}, {"()", std::nullopt},
                                           {"123", std::nullopt}, {"-", std::nullopt}}) {
        EXPECT_EQ(VoiceSelection::languageCode(row.tag), row.code) << row.tag;
    }
}

TEST(VoiceSelection, BestPrefersQualityThenRegionThenTheRankingTieBreak) {
    struct Row {
        const char* language;
        // Tags in order of preference. They matter for the region when the requested language
        // names none.
        std::vector<std::string> preferred;
        std::optional<std::string> region;
        // An identifier that decides between voices which are otherwise equal.
        std::optional<std::string> systemDefault;
        const char* expected;
    };
    // For "en" without a region, the first preferred tag of that language supplies it: {"fr-FR",
    // "en-US"} leads to kal even though the region argument says GB. Only when no preferred tag is
    // English does the region argument count, in any case of letters. The premium voices never win
    // here because one is a novelty and the other personal, so "de-DE" falls to the default voice
    // tagged plain "de". "fr" has three candidates named alike or later, and Eddy with the smaller
    // identifier wins.
    const std::vector<Row> rows{
        // flite ranks above espeak-ng; among voices of one quality and region
        // score the name decides in plain order ("Eddy" < "awb" < "kal").
        {"en-US", {}, std::nullopt, std::nullopt, "flite:kal"},
        {"en-US", {}, std::nullopt, std::string("flite:slt"), "flite:slt"},
        {"en", {}, std::nullopt, std::nullopt, "made:eddy-gb"},
        {"en", {"en-US"}, std::nullopt, std::nullopt, "flite:kal"},
        {"en", {"fr-FR", "en-US"}, std::string("GB"), std::nullopt, "flite:kal"},
        {"en", {}, std::string("us"), std::nullopt, "flite:kal"},
        {"en", {"fr-FR"}, std::string("GB"), std::nullopt, "made:eddy-gb"},
        // "en-GB" named its region: its voices win whatever is preferred.
        {"en-GB", {"en-US"}, std::string("US"), std::nullopt, "made:eddy-gb"},
        {"en_gb", {"en-US"}, std::nullopt, std::string("flite:awb"), "flite:awb"},
        {"fr-CA", {}, std::nullopt, std::nullopt, "made:eddy-ca"},
        {"fr", {}, std::nullopt, std::nullopt, "made:eddy-ca"},
        {"fr", {"fr-BE"}, std::nullopt, std::nullopt, "espeak-ng:fr-be"},
        {"de", {}, std::nullopt, std::nullopt, "espeak-ng:de"},
        {"de-DE", {}, std::nullopt, std::nullopt, "espeak-ng:de"},
        {"xx", {}, std::nullopt, std::nullopt, "none"},
        {"es", {}, std::nullopt, std::nullopt, "none"},
        {"", {}, std::nullopt, std::nullopt, "none"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(idOf(VoiceSelection::best(row.language, installed, row.preferred, row.region, row.systemDefault)),
                  row.expected)
            << row.language << " preferred " << (row.preferred.empty() ? "-" : row.preferred.front()) << " region "
            << row.region.value_or("-");
    }
    // An empty set of voices gives no voice, whatever the language.
    EXPECT_EQ(idOf(VoiceSelection::best("en", {}, {}, std::nullopt, std::nullopt)), "none");
}

TEST(VoiceSelection, BestTieBreaksAmongEqualVoices) {
    // By name alone Aaron would come first, but "super-compact" in its identifier puts it last.
    // The two Zoe voices then differ only in identifier, and "c" precedes "d".
    const std::vector<VoiceDescriptor> equal{
        voiceOf("b-super-compact", "Aaron", "en-US", "enhanced"),
        voiceOf("c", "Zoe", "en-US", "enhanced"),
        voiceOf("a", "ava", "en-US", "enhanced"),
        voiceOf("d", "Zoe", "en-US", "enhanced"),
    };
    // Not super-compact first, then the name in plain order ("Zoe" before
    // "ava"), then the id.
    EXPECT_EQ(idOf(VoiceSelection::best("en-US", equal, {}, std::nullopt, std::nullopt)), "c");
    // The system default overrides all the tie-breaks, here the name order that had put "ava"
    // behind "Zoe".
    EXPECT_EQ(idOf(VoiceSelection::best("en-US", equal, {}, std::nullopt, std::string("a"))), "a");
    // A super-compact voice is only placed behind the others; alone it is still chosen.
    EXPECT_EQ(idOf(VoiceSelection::best("en-US", {equal[0]}, {}, std::nullopt, std::nullopt)), "b-super-compact");
    // A better quality of the wrong region wins over the right region.
    const std::vector<VoiceDescriptor> regions{voiceOf("gb", "Kate", "en-GB", "default"),
                                               voiceOf("us", "Ava", "en-US", "premium")};
    // Quality is compared before region, so asking for en-GB gives the premium US voice and not
    // the default British one.
    EXPECT_EQ(idOf(VoiceSelection::best("en-GB", regions, {}, std::nullopt, std::nullopt)), "us");
    // Never a novelty or personal voice, even of a better quality.
    EXPECT_EQ(idOf(VoiceSelection::best("de", installed, {}, std::nullopt, std::nullopt)), "espeak-ng:de");
}

TEST(VoiceSelection, MatchTakesIdentifiersThenNamesThenSuffixFormsThenBaseNames) {
    // A copy, so the extra voices do not change what the other tests see in the shared set.
    std::vector<VoiceDescriptor> voices = installed;
    voices.push_back(voiceOf("made:ava-enhanced", "Ava (Enhanced)", "en-US", "enhanced"));
    voices.push_back(voiceOf("made:ava-default", "Ava", "en-GB", "default"));
    voices.push_back(voiceOf("made:zoe", "Zoe (Premium)", "en-US", "premium"));
    // A voice whose name is another voice's identifier.
    voices.push_back(voiceOf("made:odd", "flite:slt", "en-US", "default"));
    voices.push_back(voiceOf("made:kate", "Kate (Enhanced)", "en-GB", "enhanced"));
    struct Row {
        const char* query;
        // A hint and not a filter: "Eddy" with "xx", a language no voice has, still finds the same
        // voice as without it.
        std::optional<std::string> language;
        const char* expected;
    };
    // The earlier kind of match wins over the better quality. "flite:slt" takes the voice with
    // that identifier and not the one so named, and "Ava" takes the default voice called exactly
    // that, not "Ava (Premium)". "Zoe" has no exact name and so reaches "Zoe (Premium)" through
    // its base name. A suffix has to hold: Kate is enhanced and British, so "Kate (Premium)" and
    // "Kate (French)" give nothing. Unlike best, match also returns a novelty voice when it is
    // named, as "ava (premium)" shows.
    const std::vector<Row> rows{
        {"flite:slt", std::nullopt, "flite:slt"},
        {"FLITE:SLT", std::nullopt, "flite:slt"},
        {"  espeak-ng:fr \n", std::nullopt, "espeak-ng:fr"},
        {"slt", std::nullopt, "flite:slt"},
        {"German", std::nullopt, "espeak-ng:de"},
        {"ava (premium)", std::nullopt, "made:ava-premium"},
        {"Ava (Premium)", std::nullopt, "made:ava-premium"},
        {"Ava (Enhanced)", std::nullopt, "made:ava-enhanced"},
        {"Ava (Default)", std::nullopt, "made:ava-default"},
        {"Ava", std::nullopt, "made:ava-default"},
        {"Zoe", std::nullopt, "made:zoe"},
        {"Kate", std::nullopt, "made:kate"},
        {"kate (enhanced)", std::nullopt, "made:kate"},
        {"Kate (English (UK))", std::nullopt, "made:kate"},
        {"Kate (Premium)", std::nullopt, "none"},
        {"Kate (French)", std::nullopt, "none"},
        {"  zoe  ", std::nullopt, "made:zoe"},
        {"Zoe (English)", std::nullopt, "made:zoe"},
        {"Zoe (English (USA))", std::nullopt, "made:zoe"},
        {"Zoe (English (UK))", std::nullopt, "none"},
        {"Eddy (English (United Kingdom))", std::nullopt, "made:eddy-gb"},
        {"Eddy (French (Canada))", std::nullopt, "made:eddy-ca"},
        {"eddy (french (ca))", std::nullopt, "made:eddy-ca"},
        {"Eddy (fr_CA)", std::nullopt, "made:eddy-ca"},
        {"Eddy (English (UK))", std::nullopt, "made:eddy-gb"},
        {"Eddy (French)", std::nullopt, "made:eddy-ca"},
        {"Eddy", std::nullopt, "made:eddy-gb"},
        {"Eddy", std::string("fr-FR"), "made:eddy-ca"},
        {"Eddy", std::string("xx"), "made:eddy-gb"},
        {"", std::nullopt, "none"},
        {" \n ", std::nullopt, "none"},
        {"()", std::nullopt, "none"},
        {"Nobody", std::nullopt, "none"},
        {"Eddy (", std::nullopt, "none"},
        {"Eddy )", std::nullopt, "none"},
        {"\xC3", std::nullopt, "none"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(idOf(VoiceSelection::match(row.query, voices, row.language)), row.expected) << row.query;
    }
    // With no voices to search, a proper name gives none as well.
    EXPECT_EQ(idOf(VoiceSelection::match("Ava", {}, std::nullopt)), "none");
}

TEST(VoiceSelection, DisplayNamesCarryTheLanguageOnlyForSharedNames) {
    // The result maps each identifier to its name. Three voices are called Eddy, so each of them
    // gets its language, while names used once stay as they were, including one with a quality
    // suffix.
    const auto names = VoiceSelection::displayNames(installed);
    EXPECT_EQ(names.at("made:eddy-gb"), "Eddy (English (United Kingdom))");
    EXPECT_EQ(names.at("made:eddy-fr"), "Eddy (French (France))");
    EXPECT_EQ(names.at("made:eddy-ca"), "Eddy (French (Canada))");
    EXPECT_EQ(names.at("flite:slt"), "slt");
    EXPECT_EQ(names.at("made:ava-premium"), "Ava (Premium)");
    EXPECT_TRUE(VoiceSelection::displayNames({}).empty());
    // Both voices would get the same addition, which would not tell them apart, so the plain name
    // is kept.
    const auto sameLanguage = VoiceSelection::displayNames(
        {voiceOf("1", "Eddy", "en-US", "default"), voiceOf("2", "Eddy", "en-US", "enhanced")});
    EXPECT_EQ(sameLanguage.at("1"), "Eddy");
    const auto unnamed = VoiceSelection::displayNames(
        {voiceOf("1", "Q", "xx-QQ", "default"), voiceOf("2", "Q", "en-US", "enhanced")});
    // A tag without a known language name is shown as it is.
    EXPECT_EQ(unnamed.at("1"), "Q (xx-QQ)");
}

TEST(VoiceSelection, SuffixesBaseNamesAndLanguageWords) {
    using Split = std::optional<std::pair<std::string, std::string>>;
    // The split is at the bracket that pairs with the last one, so inner brackets stay inside the
    // suffix. Blanks before the bracket are dropped, but those within are kept, as " Premium "
    // shows.
    EXPECT_EQ(VoiceSelection::splitSuffix("Eddy (French (Canada))"), Split(std::pair("Eddy", "French (Canada)")));
    EXPECT_EQ(VoiceSelection::splitSuffix("Ava\t( Premium )"), Split(std::pair("Ava", " Premium ")));
    // A split needs a name before the bracket, something between the brackets and both brackets
    // present; otherwise there is no value.
    for (const char* text : {"(Premium)", "Ava ()", "Ava", "Ava (x", "x)", ")", ""}) {
        EXPECT_EQ(VoiceSelection::splitSuffix(text), std::nullopt) << text;
    }
    EXPECT_EQ(VoiceSelection::baseName(voiceOf("1", "Ava (Premium)", "en-US", "premium")), "Ava");
    EXPECT_EQ(VoiceSelection::baseName(voiceOf("1", "Ava (Enhanced)", "en-US", "enhanced")), "Ava");
    // Only the system qualities are cut from a name here; "(Natural)" stays part of it.
    EXPECT_EQ(VoiceSelection::baseName(voiceOf("1", "Ava (Natural)", "en-US", "natural")), "Ava (Natural)");

    struct Row {
        const char* words;
        const char* tag;
        bool matches;
    };
    // The words may be a tag, a language name, or a language with a region given by name, code or
    // a common short form such as "UK". Naming a region makes it binding: "English (UK)" does not
    // match the bare tag "en", while "French" alone matches French of any region.
    const std::vector<Row> rows{
        {"fr_CA", "fr-CA", true},          {"French (Canada)", "fr-CA", true}, {"french (ca)", "fr-CA", true},
        {"English (UK)", "en-GB", true},   {"English (USA)", "en-US", true},   {"English (United States)", "en-US", true},
        {"French", "fr-CA", true},         {"French", "en-US", false},         {"French (France)", "fr-CA", false},
        {"English (UK)", "en", false},     {"English", "xx", false},           {"", "en-US", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(VoiceSelection::languageMatches(row.words, row.tag), row.matches) << row.words << " / " << row.tag;
    }
    EXPECT_EQ(VoiceSelection::qualityRank("premium"), 3);
    // The comparison is exact, so a capital already drops the rank to 0. "natural" also ranks 0,
    // since this scale does not know it.
    EXPECT_EQ(VoiceSelection::qualityRank("Premium"), 0);
    EXPECT_EQ(VoiceSelection::qualityRank("natural"), 0);
    // Only the two engine names are required; the rest of the wording may change freely.
    EXPECT_NE(VoiceSelection::premiumVoicesHint.find("espeak-ng"), std::string_view::npos);
    EXPECT_NE(VoiceSelection::premiumVoicesHint.find("flite"), std::string_view::npos);
}


TEST(VoiceSelection, OddInputGivesNothingAndNeverFails) {
    // Broken brackets, invalid UTF-8, separators without parts around them and incomplete tags.
    // The two very long strings try nesting depth and length, and the last entry is a pair of
    // full-width brackets.
    const std::vector<std::string> odd{
        "", " ", "(", ")", "()", "(()", "())", "((((((", "))))))", "\xFF\xFE", "\xC3", "a\0b", "@@", "-", "_",
        "en--US", "en-", "-US", "x-private", "root", "und", std::string(10000, '('), std::string(5000, 'e') + "-US",
        "Eddy (\xFF)", "\u2014\u2014", "\xEF\xBC\x88\xEF\xBC\x89",
    };
    std::vector<VoiceDescriptor> voices = installed;
    // Each text serves as identifier, name, language and quality at once, so the calls below meet
    // odd data in the voices as well as in the query.
    for (const std::string& text : odd) voices.push_back(voiceOf(text.c_str(), text.c_str(), text.c_str(), text.c_str()));
    // The results are dropped on purpose: the test passes when no call throws or crashes, and it
    // fixes no value for such input.
    for (const std::string& text : odd) {
        (void)VoiceSelection::normalized(text);
        (void)VoiceSelection::languageCode(text);
        (void)VoiceSelection::splitSuffix(text);
        (void)VoiceSelection::languageMatches(text, text);
        (void)VoiceSelection::best(text, voices, {text}, text, text);
        (void)VoiceSelection::match(text, voices, text);
    }
    (void)VoiceSelection::displayNames(voices);
    // Building the list already needs a language and locale name for every odd tag, before any
    // search runs.
    const ReadingVoiceList list(voices, {NaturalVoicePack::english, NaturalVoicePack::french});
    for (const std::string& text : odd) (void)list.matching(text, text);
    (void)ReadingVoiceMenu::items(voices, odd);
    for (const std::string& text : odd) (void)NaturalVoiceCatalog::match(text);
    // Searches the unchanged installed set, because voices now holds entries named by some of
    // these very texts.
    for (const char* text : {"", " ", "()", "\t\n"}) {
        EXPECT_EQ(idOf(VoiceSelection::match(text, installed, std::nullopt)), "none") << text;
    }
}

}  // namespace VoiceSelectionTests
}  // namespace auren
