/*
 * Checks how titles and given names become file names that a volume can hold. fileName builds one
 * from a title, a fallback or the word Reading; fitting repairs or shortens an existing name; fits
 * and isReserved test a name against a length and against device names. The limit comes from
 * nameLimit, which an override can replace. Lengths are in bytes and include the extension, and
 * cuts must fall between whole characters.
 */
#include "AurenContent/ReadingOutput/ReadingOutputNames.hpp"

#include <gtest/gtest.h>

#include "AurenContent/ReadingPaths/ReadingOverrides.hpp"
#include "AurenCore/Text/UTF8.hpp"
#include "Support/StorageTestSupport.hpp"

namespace auren {
namespace ReadingOutputNamesTests {

using testsupport::TemporaryFolder;

std::string repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t index = 0; index < times; ++index) text += piece;
    return text;
}

// A colon, slash or bar becomes a hyphen, while question marks, stars, quotes and angle brackets
// disappear. A title with nothing left gives way to the fallback, and that to "Reading".
TEST(ReadingOutputNames, FileNamesFromTitles) {
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> fallback;
        // Covers the extension too: a limit of 9 leaves 5 bytes for the stem, "Long " loses its
        // trailing space, and the result is Long.m4a. A limit of 4 leaves no stem, and
        // "Reading.m4a" is given although it is longer than the limit.
        std::int64_t limit;
        std::string expected;
    };
    // Whatever the limit, a title is also cut at 100 characters: 33 times "ab " makes 99, and one
    // more "a" fills it.
    const std::vector<Case> cases{
        {"Chapter 1: The Start?", std::nullopt, 255, "Chapter 1- The Start.m4a"},
        {"A/B|C", std::nullopt, 255, "A-B-C.m4a"},
        {"???", "Notes", 255, "Notes.m4a"},
        {"...", "Notes", 255, "Notes.m4a"},
        {"???", "---", 255, "Reading.m4a"},
        {std::nullopt, std::nullopt, 255, "Reading.m4a"},
        {"One\tTwo\nThree", std::nullopt, 255, "One Two Three.m4a"},
        {"Right\u200Fto left", std::nullopt, 255, "Rightto left.m4a"},
        {"  Spaced   out  ", std::nullopt, 255, "Spaced out.m4a"},
        {"<Quoted> \"*title*\"", std::nullopt, 255, "Quoted title.m4a"},
        {"con", std::nullopt, 255, "_con.m4a"},
        {"COM1", std::nullopt, 255, "_COM1.m4a"},
        {"lpt\u00B3", std::nullopt, 255, "_lpt\u00B3.m4a"},
        {"Console", std::nullopt, 255, "Console.m4a"},
        {"Cafe\u0301", std::nullopt, 255, "Caf\u00E9.m4a"},
        {repeated("a", 120) + " ...", std::nullopt, 255, repeated("a", 100) + ".m4a"},
        {repeated("ab ", 100), std::nullopt, 255, repeated("ab ", 33) + "a.m4a"},
        {"Long Title", std::nullopt, 9, "Long.m4a"},
        {"Title", std::nullopt, 4, "Reading.m4a"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.title.value_or("<none>") + " / limit " + std::to_string(test.limit));
        EXPECT_EQ(ReadingOutput::fileName(test.title, test.fallback, test.limit), test.expected);
    }
}

// A name that fits can still change: device names get an underscore and split accents are
// composed. When "Notes.M4A" must fit in 8 bytes, 4 remain for the stem, and the extension comes
// back in small letters.
TEST(ReadingOutputNames, FittingKeepsAFittingNameAndShortensTheRest) {
    struct Case {
        std::string name;
        std::int64_t limit;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"Song.m4a", 255, "Song.m4a"},
        {"Song.mp3", 255, "Song.mp3"},
        {"aux.m4a", 255, "_aux.m4a"},
        {"Notes.M4A", 8, "Note.m4a"},
        {"Notes.m4a", 8, "Note.m4a"},
        {"...m4a", 4, "Reading.m4a"},
        {"Cafe\u0301.m4a", 255, "Caf\u00E9.m4a"},
        // Shortened by whole characters: 3 bytes each.
        {"\u65E5\u672C\u8A9E\u306E\u672C\u306E\u984C\u540D.m4a", 20, "\u65E5\u672C\u8A9E\u306E\u672C.m4a"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name + " / limit " + std::to_string(test.limit));
        const std::string fitted = ReadingOutput::fitting(test.name, test.limit);
        EXPECT_EQ(fitted, test.expected);
        // A cut inside a character would leave invalid UTF-8. At limit 20 there is room for 16
        // bytes, so five characters of 3 bytes are kept, 19 bytes with the extension.
        EXPECT_TRUE(UTF8::isValid(fitted));
    }
}

TEST(ReadingOutputNames, FitsCountsBytesUnitsAndTheDecomposition) {
    const std::string ringed = repeated("\u01FB", 100);  // 200 bytes, 100 units, 300 units decomposed
    // Neither the 200 bytes nor the 100 units exceed 250; only the 300 decomposed units do. At 300
    // it fits, so the decomposed form is measured in units and not in its 500 bytes.
    EXPECT_FALSE(ReadingOutput::fits(ringed, 250));
    EXPECT_TRUE(ReadingOutput::fits(ringed, 300));
    EXPECT_TRUE(ReadingOutput::fits("abc", 3));
    EXPECT_FALSE(ReadingOutput::fits("abc", 2));
    EXPECT_FALSE(ReadingOutput::fits(repeated("\U0001F600", 2), 3)) << "4 UTF-16 units";
}

TEST(ReadingOutputNames, ReservedStemsAreDeviceNamesInAnyCase) {
    // What counts is the part before the first dot, without trailing spaces and in any case, so
    // both "Com1 .m4a" and "PRN.tar.gz" are caught.
    for (const char* name : {"con.m4a", "Com1 .m4a", "lpt\u00B3", "NUL", "conout$.txt", "PRN.tar.gz"})
        EXPECT_TRUE(ReadingOutput::isReserved(name)) << name;
    // Near misses: a longer word, a two-digit port, a prefix, a port without its digit, and a
    // digit after a name that takes none.
    for (const char* name : {"CONSOLE.m4a", "COM10", "_con", "LPT", "con1"})
        EXPECT_FALSE(ReadingOutput::isReserved(name)) << name;
}

TEST(ReadingOutputNames, NameLimitIsTheVolumesOrTheBoundOne) {
    const TemporaryFolder folder;
    EXPECT_EQ(ReadingOutput::nameLimit(folder.path().string()), 255);
    EXPECT_EQ(ReadingOutput::nameLimit((folder / "missing").string()), 255) << "an error gives 255";
    ReadingOverrides overrides;
    overrides.volumeNameLimit = 20;
    // The bound limit wins over the volume's own until the end of the test.
    const ReadingOverrides::Scope bound(std::move(overrides));
    EXPECT_EQ(ReadingOutput::nameLimit(folder.path().string()), 20);
    // 17 bytes of stem where 16 fit: a byte cut would split the last "é".
    EXPECT_EQ(ReadingOutput::fitting("a" + repeated("\u00E9", 8) + ".m4a", ReadingOutput::nameLimit(folder.path().string())),
              "a" + repeated("\u00E9", 7) + ".m4a");
}

TEST(ReadingOutputNames, TemporaryNameLengths) {
    // Fixed numbers, so that a change in how temporary names are built shows up here. The folder
    // checks rely on the same lengths, 106 for an output folder and 113 for the Readings folder.
    EXPECT_EQ(ReadingOutput::joinNameLength(), 69u);
    EXPECT_EQ(ReadingOutput::temporaryNameLength(), 106u);
    EXPECT_EQ(ReadingOutput::outputFolderNameLength(), 106u);
    EXPECT_EQ(ReadingOutput::cacheFolderNameLength(), 113u);
}

}  // namespace ReadingOutputNamesTests
}  // namespace auren
