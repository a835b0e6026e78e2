/*
 * Checks the small helpers the language stage shares: display names joined for messages, canonical
 * language codes, whether segments hold any words, and the tracks of a session. Each is called
 * with plain values and compared with an exact result, so the tests need no session on disk.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguageStageUtilities.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace LanguageStageUtilitiesTests {

using Strings = std::vector<std::string>;

TEST(LanguageStageUtilities, NamesJoinDisplayNamesForASentence) {
    // Two names are joined by "and" without a comma; from three on there is also a comma before
    // "and".
    const struct {
        Strings languages;
        std::string expected;
    } cases[] = {
        {{}, ""},
        {{"fr-CA"}, "French (Canada)"},
        {{"en-US", "fr-CA"}, "English (United States) and French (Canada)"},
        {{"en-US", "fr-CA", "de"}, "English (United States), French (Canada), and German"},
        {{"en", "fr", "de", "es"}, "English, French, German, and Spanish"},
        {{"xx-YY", "fr"}, "xx-YY and French"},  // a code without a name as given
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageStage::names(c.languages), c.expected) << c.expected;
    EXPECT_EQ(LanguageStage::name("xx-YY"), "xx-YY");
    EXPECT_EQ(LanguageStage::name("en_us"), "English (United States)");
}

TEST(LanguageStageUtilities, CanonicalKeepsOrderAndDuplicatesAndAbsence) {
    EXPECT_EQ(LanguageStage::canonical(std::nullopt), std::nullopt);
    EXPECT_EQ(LanguageStage::canonical(Strings{}), Strings{});
    // Only the spelling changes: fr_ca and fr-CA both become fr-CA and both stay, so a caller that
    // needs distinct languages has to remove duplicates itself.
    EXPECT_EQ(LanguageStage::canonical(Strings{"fr_ca", "EN-us", "fr-CA"}), (Strings{"fr-CA", "en-US", "fr-CA"}));
}

TEST(LanguageStageUtilities, HasWordsCountsTimedWordsAndNonBlankText) {
    TranscriptSegment blankWithWord = testsupport::segment("s2", 0, 1, " \n");
    // The word's own text is empty too, so it is the presence of a timed word that counts, not
    // what it says.
    blankWithWord.words.push_back(TimedWord{"", 0, 1, 0, 0, std::nullopt});
    // Blank goes beyond ASCII whitespace: the line separator U+2028 does not count as text either.
    const struct {
        const char* name;
        std::vector<TranscriptSegment> segments;
        bool expected;
    } cases[] = {
        {"no segments", {}, false},
        {"blank texts", {testsupport::segment("s1", 0, 1, " "), testsupport::segment("s2", 1, 2, "\t\n\u2028")}, false},
        {"blank texts, one timed word", {testsupport::segment("s1", 0, 1, ""), blankWithWord}, true},
        {"a text", {testsupport::segment("s1", 0, 1, " "), testsupport::segment("s2", 1, 2, " ok ")}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(LanguageStage::hasWords(c.segments), c.expected) << c.name;
}

TEST(LanguageStageUtilities, SessionTracksAreTheChunksTracksOnceSorted) {
    SessionManifest manifest;
    EXPECT_EQ(LanguageStage::sessionTracks(manifest), Strings{});
    // The system track comes first and twice, so the expected result shows both the sorting and
    // the removal of duplicates.
    manifest.chunks = {testsupport::chunk("c1", "system", 0, 5), testsupport::chunk("c2", "mic", 0, 5),
                       testsupport::chunk("c3", "system", 5, 9)};
    EXPECT_EQ(LanguageStage::sessionTracks(manifest), (Strings{"mic", "system"}));
}

}  // namespace LanguageStageUtilitiesTests
}  // namespace auren
