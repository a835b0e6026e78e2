/*
 * Pins the behaviour of NaturalVoiceCatalog, from text to voice and from language to pack.
 * Identifiers are read in three grades: isNatural looks at the prefix, parse at the form, and
 * voice demands an offered voice, while match accepts freer text that a person might type. The
 * list tests hold the full catalogue against the offered part and then narrow it by installed
 * packs. No test changes any state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenSynthesis/Voices/NaturalVoiceCatalog.hpp"
#include "AurenSynthesis/Voices/NaturalVoiceModels.hpp"

namespace auren {
namespace NaturalVoiceCatalogTests {

// Turns a missing voice into the text "none", so one string comparison covers both outcomes and a
// failed row prints the identifier it got.
std::string idOf(const std::optional<NaturalVoice>& voice) { return voice ? voice->id() : "none"; }

TEST(NaturalVoiceCatalog, IdentifiersResolveOnlyInTheirOneForm) {
    const auto alba = NaturalVoiceCatalog::voice("pocket:en:alba");
    // ASSERT rather than EXPECT, because the lines below dereference the optional.
    ASSERT_TRUE(alba);
    EXPECT_EQ(alba->displayName, "Alba");
    EXPECT_EQ(alba->pack, NaturalVoicePack::english);
    EXPECT_EQ(alba->title(), "Natural \u2014 Alba (English)");
    EXPECT_EQ(idOf(NaturalVoiceCatalog::voice("pocket:fr:estelle")), "pocket:fr:estelle");
    // An underscore is allowed in the name part; the display name of this voice has a space there
    // instead.
    EXPECT_EQ(idOf(NaturalVoiceCatalog::voice("pocket:en:corvin_lask")), "pocket:en:corvin_lask");

    // Nearly every entry departs from a valid identifier in one respect: a missing or wrong pack,
    // an empty name, a capital, a blank, a fourth part, a trailing newline or a letter outside
    // ASCII. "cosette" and "jean" are well formed and do stand in all(), yet give nothing, so
    // voice() resolves offered voices only.
    for (const char* identifier :
         {"pocket:alba", "pocket:de:alba", "pocket:en:", "pocket:en:Alba", "pocket:en:al ba", "pocket:en:alba:x",
          "pocket:en:cosette", "pocket:en:jean", "POCKET:EN:ALBA", "pocket:EN:alba", "pocket:en:nobody", "", ":::",
          "pocket::alba", "pocket:en:alba\n", "pocket:en:al\xC3\xA9"}) {
        EXPECT_EQ(idOf(NaturalVoiceCatalog::voice(identifier)), "none") << identifier;
    }
    // parse judges the form alone. "nobody" comes back as a pack and a name though no such voice
    // exists, while the hyphen in "a-b" already breaks the form. A caller that needs a real voice
    // has to go through voice().
    const auto parsed = NaturalVoiceCatalog::parse("pocket:en:nobody");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, NaturalVoicePack::english);
    EXPECT_EQ(parsed->second, "nobody");
    EXPECT_FALSE(NaturalVoiceCatalog::parse("pocket:en:a-b"));
}

TEST(NaturalVoiceCatalog, IsNaturalIsTheCaseSensitivePrefixAlone) {
    // A true answer does not promise a voice: the bare prefix, an unknown name and the unknown
    // pack "xx" all pass here, though voice() finds nothing for "pocket:en:nobody". Without the
    // colon, "pocket" fails.
    for (const char* identifier : {"pocket:", "pocket:en:nobody", "pocket:xx:yy", "pocket:en:alba"}) {
        EXPECT_TRUE(NaturalVoiceCatalog::isNatural(identifier)) << identifier;
    }
    for (const char* identifier : {"Pocket:en:alba", "alba", "pocket", "flite:slt", "espeak-ng:en", ""}) {
        EXPECT_FALSE(NaturalVoiceCatalog::isNatural(identifier)) << identifier;
    }
}

TEST(NaturalVoiceCatalog, OfferedLeavesOutTheNonCommercialVoicesWithTheirLicences) {
    struct Row {
        // Compared with NaturalVoice::name, the last part of the identifier, and not with the
        // display name; hence "corvin_lask" with its underscore.
        const char* name;
        NaturalVoiceLicense license;
        bool offered;
    };
    const std::vector<Row> rows{
        {"alba", NaturalVoiceLicense::ccBy4, true},     {"corvin_lask", NaturalVoiceLicense::cc0, true},
        {"cosette", NaturalVoiceLicense::ccByNC4, false}, {"jean", NaturalVoiceLicense::ccByNC4, false},
        {"javert", NaturalVoiceLicense::cc0, true},     {"vera", NaturalVoiceLicense::ccBy4, true},
        {"estelle", NaturalVoiceLicense::cc0, true},
    };
    const auto& all = NaturalVoiceCatalog::all();
    const auto& offered = NaturalVoiceCatalog::offered();
    // The two counts differ by two, which are the cosette and jean rows above, the ones with
    // ccByNC4. Adding a voice to the catalogue means changing these counts and the list of names
    // in the installed packs test as well.
    ASSERT_EQ(all.size(), 22U);
    ASSERT_EQ(offered.size(), 20U);
    EXPECT_EQ(std::count_if(offered.begin(), offered.end(),
                            [](const NaturalVoice& v) { return v.pack == NaturalVoicePack::french; }),
              1);
    for (const Row& row : rows) {
        const auto inAll = std::find_if(all.begin(), all.end(), [&](const NaturalVoice& v) { return v.name == row.name; });
        // Stops the test before an end iterator would be dereferenced on the next line.
        ASSERT_NE(inAll, all.end()) << row.name;
        EXPECT_EQ(inAll->license, row.license) << row.name;
        const bool isOffered = std::any_of(offered.begin(), offered.end(),
                                           [&](const NaturalVoice& v) { return v.name == row.name; });
        EXPECT_EQ(isOffered, row.offered) << row.name;
    }
    // Fixes the position as well as the text, so reordering all() breaks this line. The size
    // asserted above keeps index 6 in range.
    EXPECT_EQ(all[6].source, "expresso/ex04-ex02_confused_001_channel1_499s.wav");
    EXPECT_EQ(naturalVoiceLicenseRawValue(NaturalVoiceLicense::ccByNC4), "CC BY-NC 4.0");
    EXPECT_EQ(naturalVoiceLicenseRawValue(NaturalVoiceLicense::ccBy4), "CC BY 4.0");
    EXPECT_EQ(naturalVoiceLicenseRawValue(NaturalVoiceLicense::cc0), "CC0");
    // Text and enum value must convert both ways without loss for each of the three licences.
    for (const NaturalVoiceLicense license :
         {NaturalVoiceLicense::cc0, NaturalVoiceLicense::ccBy4, NaturalVoiceLicense::ccByNC4}) {
        EXPECT_EQ(naturalVoiceLicense(naturalVoiceLicenseRawValue(license)), license);
    }
    // The reverse lookup takes the exact text only: lower case, a missing ".0" and one trailing
    // blank each give no value.
    for (const char* text : {"cc0", "CC BY 4", "CC BY-NC 4.0 ", ""}) EXPECT_FALSE(naturalVoiceLicense(text)) << text;
}

TEST(NaturalVoiceCatalog, MatchFindsWholeLabelsOnlyAndIdentifiersInAnyCase) {
    struct Row {
        const char* text;
        const char* expected;
    };
    // Blanks at the ends are dropped and runs inside collapse, so "alba  (natural)" matches; case,
    // accents and full-width letters are folded as well. After that the whole label has to agree:
    // "Alb" is too short, and "Natural — Alba" lacks the language of the full title. Voices that
    // are not offered stay unreachable by name and by identifier, and invalid UTF-8 gives no match
    // instead of an error.
    const std::vector<Row> rows{
        {"  alba ", "pocket:en:alba"},
        {"ALBA", "pocket:en:alba"},
        {" ALBA ", "pocket:en:alba"},
        {"Alba", "pocket:en:alba"},
        {"Alba (Natural)", "pocket:en:alba"},
        {"alba  (natural)", "pocket:en:alba"},
        {"natural \u2014 alba (english)", "pocket:en:alba"},
        {"Natural \u2014 Alba (English)", "pocket:en:alba"},
        {"Natural \u2014 Alba", "none"},
        {"Estelle", "pocket:fr:estelle"},
        {"estelle", "pocket:fr:estelle"},
        {"\xC3\x89STELLE", "pocket:fr:estelle"},
        {"POCKET:FR:ESTELLE", "pocket:fr:estelle"},
        {"corvin lask", "pocket:en:corvin_lask"},
        {"corvin_lask", "pocket:en:corvin_lask"},
        {"\xEF\xBC\xA1\xEF\xBD\x8C\xEF\xBD\x82\xEF\xBD\x81", "pocket:en:alba"},  // full-width "Alba"
        {"", "none"},
        {"   ", "none"},
        {"\n\t", "none"},
        {"Alb", "none"},
        {"Cosette", "none"},
        {"jean", "none"},
        {"pocket:en:cosette", "none"},
        {"Alba (Premium)", "none"},
        {"\xFF\xFE", "none"},
    };
    for (const Row& row : rows) EXPECT_EQ(idOf(NaturalVoiceCatalog::match(row.text)), row.expected) << row.text;
}

TEST(NaturalVoiceCatalog, DefaultVoicesAndTheListOfInstalledPacks) {
    const std::set<NaturalVoicePack> none;
    const std::set<NaturalVoicePack> english{NaturalVoicePack::english};
    const std::set<NaturalVoicePack> french{NaturalVoicePack::french};
    const std::set<NaturalVoicePack> both{NaturalVoicePack::english, NaturalVoicePack::french};

    // This overload takes no set of installed packs, so it names a voice whether or not its pack
    // is there.
    EXPECT_EQ(NaturalVoiceCatalog::defaultVoice(NaturalVoicePack::english).id(), "pocket:en:alba");
    EXPECT_EQ(NaturalVoiceCatalog::defaultVoice(NaturalVoicePack::french).id(), "pocket:fr:estelle");

    struct Row {
        std::optional<std::string> language;
        std::set<NaturalVoicePack> installed;
        const char* expected;
    };
    // Two conditions must hold: the language maps to a pack, and that pack is installed. "fr-CA"
    // with only the English pack gives none and does not fall back to Alba. Region, separator and
    // case play no part, as "en-GB", "en_US" and "EN" show.
    const std::vector<Row> rows{
        {"en-GB", english, "pocket:en:alba"}, {"en_US", english, "pocket:en:alba"}, {"EN", both, "pocket:en:alba"},
        {"fr-CA", english, "none"},           {"fr-CA", french, "pocket:fr:estelle"}, {"de", both, "none"},
        {std::nullopt, both, "none"},         {"en", none, "none"},                 {"", both, "none"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(idOf(NaturalVoiceCatalog::defaultVoice(row.language, row.installed)), row.expected)
            << row.language.value_or("(none)");
    }
    EXPECT_EQ(NaturalVoiceCatalog::packForLanguage("en_GB"), NaturalVoicePack::english);
    EXPECT_EQ(NaturalVoiceCatalog::packForLanguage(std::nullopt), std::nullopt);
    EXPECT_EQ(NaturalVoiceCatalog::packForLanguage("es"), std::nullopt);

    // No installed pack means an empty list, even though offered() still holds 20 voices.
    EXPECT_TRUE(NaturalVoiceCatalog::voices(none).empty());
    const auto frenchOnly = NaturalVoiceCatalog::voices(french);
    // Guards the index on the next line.
    ASSERT_EQ(frenchOnly.size(), 1U);
    EXPECT_EQ(frenchOnly[0].id(), "pocket:fr:estelle");

    const auto listed = NaturalVoiceCatalog::voices(both);
    ASSERT_EQ(listed.size(), 20U);
    std::vector<std::string> names;
    for (const NaturalVoice& voice : listed) names.push_back(voice.displayName);
    // The names are in alphabetical order within a pack, and the English pack comes before the
    // French. Sorted as one list, Estelle would stand between Eponine and Eve; here she is last.
    const std::vector<std::string> expected{"Alba",  "Aldo Venmark", "Anna",  "Azelma", "Charles",     "Corvin Lask",
                                            "Eponine", "Eve",        "Fantine", "George", "Jane",        "Javert",
                                            "Marius", "Mary",        "Michael", "Mirel Tosk", "Paul", "Ruan Halvik",
                                            "Vera",  "Estelle"};
    EXPECT_EQ(names, expected);
}

TEST(NaturalVoiceCatalog, DescriptorsDownloadSizesAndTheRevisionForm) {
    const auto estelle = NaturalVoiceCatalog::voice("pocket:fr:estelle");
    ASSERT_TRUE(estelle);
    // The descriptor carries the short "(Natural)" suffix, not the long title, and the bare
    // language "fr" without a region. Both flags, novelty and personal, are false.
    EXPECT_EQ(NaturalVoiceCatalog::descriptor(*estelle),
              (VoiceDescriptor{"pocket:fr:estelle", "Estelle (Natural)", "fr", "natural", false, false}));
    EXPECT_EQ(naturalVoicePackDownloadSize(NaturalVoicePack::english), "530 MB");
    EXPECT_EQ(naturalVoicePackDownloadSize(NaturalVoicePack::french), "1.9 GB");

    const std::string_view revision = NaturalVoiceModels::revision;
    // Only the form is checked, 40 lower-case hexadecimal digits, so moving to another revision
    // needs no change here.
    EXPECT_EQ(revision.size(), 40U);
    EXPECT_TRUE(std::all_of(revision.begin(), revision.end(),
                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
}

}  // namespace NaturalVoiceCatalogTests
}  // namespace auren
