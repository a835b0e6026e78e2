/*
 * Pins how hesitation words such as "um" and "euh" are cut from text and how the punctuation,
 * spacing and capitals around the gap are mended. Table-driven cases feed a text and a language
 * tag to the removal functions and compare the whole resulting string, so a stray space fails too.
 * The last two tests cover growing text, whose trailing comma is held back, and the whole-word
 * check with its sample list.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AurenCore/Language/FillerWords.hpp"

namespace auren {
namespace FillerWordsTests {

struct Case {
    const char* text;
    const char* language;
    const char* expected;
};

// A removed filler takes its own comma or full stop with it, and the next word inherits the
// capital when the filler opened a sentence: "Um, uh, hello" becomes "Hello", while "Well um...
// okay" keeps its ellipsis. A line break beside the filler collapses to one space.
TEST(FillerWords, RemovesFillersAndRepairsTheirSurroundings) {
    const Case cases[] = {
        {"Um, so we go.", "en", "So we go."},
        {"I think, um, we go.", "en", "I think we go."},
        {"We go, uh.", "en", "We go."},
        {"Done. Um. Next.", "en", "Done. Next."},
        {"Um, uh, hello", "en-US", "Hello"},
        {"Ummm UH erm hmm right", "en_GB", "Right"},
        {"So (um) that", "en", "So () that"},  // no space before a closing mark
        {"He said \"um, yes\"", "en", "He said \"yes\""},
        {"He said. \"Um, yes\"", "en", "He said. \"Yes\""},  // the quote opens the sentence
        {"Well um... okay", "en", "Well... okay"},
        {"Ah? What", "en", "What"},
        {"First line.\nUm, second", "en", "First line. Second"},
        {"\u00e9t\u00e9 um \u00e9t\u00e9", "en", "\u00e9t\u00e9 \u00e9t\u00e9"},
        {"um \u00e9t\u00e9", "en", "\u00c9t\u00e9"},
        {"Euh, on y va. Heuuu bon. Hum, bah voil\u00e0.", "fr", "On y va. Bon. Voil\u00e0."},
        {"bahh", "fr", "bahh"},
    };
    for (const auto& c : cases) EXPECT_EQ(FillerWords::remove(c.text, c.language), c.expected) << c.text;
}

// A filler joined to other characters by an underscore, a dot or an at sign is part of a name and
// stays. An unsupported or empty language tag leaves the text as it is.
TEST(FillerWords, LeavesWordsNamesAndPathsAlone) {
    const Case cases[] = {
        {"umbrella um_x um.txt e.um user_um @uh file.um Hm", "en", "umbrella um_x um.txt e.um user_um @uh file.um Hm"},
        {"no fillers here.", "en", "no fillers here."},
        {"Um, so we go.", "de", "Um, so we go."},
        {"Um, so we go.", "", "Um, so we go."},
        {"euh, on y va", "en", "euh, on y va"},
    };
    for (const auto& c : cases) EXPECT_EQ(FillerWords::remove(c.text, c.language), c.expected) << c.text;
}

// Fillers go first, then the comma and the white space after it, so "Well, um, " ends as "Well". A
// space before the comma survives, and the comma is dropped even for "de", which has no fillers.
TEST(FillerWords, WithholdsTheTrailingCommaOfGrowingText) {
    EXPECT_EQ(FillerWords::removeWithholdingTrailingComma("Well, ", "en"), "Well");
    EXPECT_EQ(FillerWords::removeWithholdingTrailingComma("Well ,  ", "en"), "Well ");
    EXPECT_EQ(FillerWords::removeWithholdingTrailingComma("Well", "en"), "Well");
    EXPECT_EQ(FillerWords::removeWithholdingTrailingComma("Well, um, ", "en"), "Well");
    EXPECT_EQ(FillerWords::removeWithholdingTrailingComma("Well,", "de"), "Well");
}

// With no language given, the fillers of English and French both count, so "euh" passes with
// nullopt but fails with "en".
TEST(FillerWords, WholeWordFillersAndExamples) {
    struct WordCase {
        const char* word;
        std::optional<std::string_view> language;
        bool filler;
    };
    const WordCase cases[] = {
        {"hmm", std::nullopt, true}, {"Hm", "en", false},      {"Ummm", "en", true}, {"UH", "en", true},
        {"Erm", "en", true},         {"euh", "en", false},     {"euh", "fr", true},  {"euh", std::nullopt, true},
        {"bahh", "fr", false},       {"heuuu", "fr-CA", true}, {"um", "de", false},  {"umbrella", std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(FillerWords::isFiller(c.word, c.language), c.filler) << c.word;
    EXPECT_EQ(FillerWords::examples("en-US"), "um, uh, ah, erm, hmm");
    EXPECT_EQ(FillerWords::examples("fr"), "euh, heu, hum, hmm, bah");
    EXPECT_EQ(FillerWords::examples("de"), std::nullopt);
}

}  // namespace FillerWordsTests
}  // namespace auren
