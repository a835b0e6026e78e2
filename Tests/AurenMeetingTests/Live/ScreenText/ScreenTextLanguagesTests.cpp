/*
 * Checks how wanted language tags are matched to supported ones, and how the matches become the
 * joined data names handed to the recogniser. The second test needs English and French language
 * data on the machine.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Live/ScreenText/ScreenTextLanguages.hpp"

namespace auren {
namespace ScreenTextLanguagesTests {

TEST(ScreenTextLanguages, ChoosesEqualTagsIgnoringCaseThenTheFirstWithTheSamePrimarySubtag) {
    // The order matters: "en-GB" stands before "en", so "en-US" gets "en-GB", while "EN" still
    // gets "en" because an equal tag wins over a shared primary subtag.
    const std::vector<std::string> supported{"en-GB", "en", "fr", "de"};
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
        {{"EN"}, {"en"}},
        {{"en-gb"}, {"en-GB"}},
        {{"en-US"}, {"en-GB"}},          // the first supported tag with that primary subtag
        {{"fr-CA", "xx"}, {"fr"}},
        {{"fr", "EN", "fr-BE"}, {"en", "fr"}},  // no duplicates, ascending
        {{"-de-"}, {"de"}},              // empty pieces ignored
        {{"FR-ca"}, {}},                 // primary subtags compare with case
        {{}, {}},
    };
    for (const auto& [wanted, chosen] : cases) {
        EXPECT_EQ(ScreenTextLanguages::choose(wanted, supported), chosen) << ::testing::PrintToString(wanted);
    }
}

TEST(ScreenTextLanguages, OffersTheInstalledLanguageDataAsTags) {
    std::vector<std::string> tags;
    for (const auto& language : ScreenTextLanguages::installed()) tags.push_back(language.tag + "=" + language.dataName);
    EXPECT_NE(std::find(tags.begin(), tags.end(), "en=eng"), tags.end()) << ::testing::PrintToString(tags);
    EXPECT_NE(std::find(tags.begin(), tags.end(), "fr=fra"), tags.end()) << ::testing::PrintToString(tags);
    // "fr-CA" falls back to "fr", the unknown "xx" is dropped, and the names are joined with a
    // plus sign.
    EXPECT_EQ(ScreenTextLanguages::dataNames({"EN", "fr-CA", "xx"}), "eng+fra");
    EXPECT_EQ(ScreenTextLanguages::dataNames({"fr"}), "fra");
    // No match gives no value at all, not an empty string.
    EXPECT_EQ(ScreenTextLanguages::dataNames({"xx"}), std::nullopt);
}

}  // namespace ScreenTextLanguagesTests
}  // namespace auren
