/*
 * Gives transcript text to ReferenceTranscriptParser::parse and checks the speaker, times and word
 * count of the turns that come back. A header line, made of a name, a wide gap and a time, opens a
 * turn, and the lines after it add words to that turn until the next header. Text ahead of the
 * first header is dropped, so the two tables of single lines put a known header in front of the
 * line under test.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenSpeakers/Scoring/ReferenceTranscriptParser.hpp"

namespace auren {
namespace ReferenceTranscriptParserTests {

// Shorthand for an expected turn. The end is absent for the last turn of a transcript, as no later
// header supplies one.
struct Turn {
    std::string speaker;
    double start;
    std::optional<double> end;
    std::int64_t words;
};

// Takes the list by value and loops by non-const reference so that the names can be moved out of
// it.
std::vector<ReferenceTurn> turns(std::vector<Turn> expected) {
    std::vector<ReferenceTurn> out;
    for (auto& t : expected) out.push_back(ReferenceTurn{std::move(t.speaker), t.start, t.end, t.words});
    return out;
}

TEST(ReferenceTranscriptParser, HeaderLines) {
    struct Case {
        std::string name;
        std::string line;
        std::optional<std::string> speaker;  // absent: a text line
        // In seconds: 1:02:03 is 3600 + 120 + 3 = 3723. Not read for a text line.
        double start;
    };
    const std::vector<Case> cases{
        {"minutes and seconds", "Name  0:05", "Name", 5},
        {"hours", "Ann Lee  1:02:03", "Ann Lee", 3723},
        {"inner double space kept", "  Ann  Lee   12:00  ", "Ann  Lee", 720},
        {"seconds beyond 59", "Bo  0:75", "Bo", 75},
        {"tab as separator", "Bo\t\t2:10", "Bo", 130},
        {"digits of another script", "Bo  \u0661:\u0660\u0665", "Bo", 65},
        {"full-width digits", "Bo  \uFF10:\uFF11\uFF12", "Bo", 12},
        {"single space", "Name 0:05", std::nullopt, 0},
        {"one-digit seconds", "Name  0:5", std::nullopt, 0},
        {"three-digit minutes", "Name  123:45", std::nullopt, 0},
        {"something after the time", "Name  0:05 later", std::nullopt, 0},
        {"time alone", "  0:05", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        // The fixed first header makes the two outcomes differ by count: a header line gives a
        // second turn, while a text line joins the first turn and leaves one.
        const auto parsed = ReferenceTranscriptParser::parse("Before  0:00\n" + c.line);
        if (!c.speaker) {
            EXPECT_EQ(parsed.size(), 1u) << c.name;
            continue;
        }
        ASSERT_EQ(parsed.size(), 2u) << c.name;
        EXPECT_EQ(parsed[1].speaker, *c.speaker) << c.name;
        EXPECT_DOUBLE_EQ(parsed[1].start, c.start) << c.name;
    }
}

// A turn ends at the start of the next one even if that is earlier, so starts of 12 and 5 s give a
// first turn from 12 to 5 s. A near-header such as "Bo 0:07" is counted as text: Bo, 0 and 07 make
// three words.
TEST(ReferenceTranscriptParser, WholeTranscripts) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<ReferenceTurn> turns;
    };
    const std::vector<Case> cases{
        {"empty", "", {}},
        {"no header", "just some words\nand more", {}},
        {"five words then a blank line", "Ann  0:05\nOne two three four five.\n\n", turns({{"Ann", 5, std::nullopt, 5}})},
        {"turns end where the next begins", "Ann  0:05\nhi\nBo  0:12\nyes no",
         turns({{"Ann", 5, 12, 1}, {"Bo", 12, std::nullopt, 2}})},
        {"words before the first header dropped", "preface words\nAnn  0:05\nhi", turns({{"Ann", 5, std::nullopt, 1}})},
        {"a line that is no header counts for the turn before", "Ann  0:05\nBo 0:07\n",
         turns({{"Ann", 5, std::nullopt, 3}})},
        {"footer in any case adds nothing",
         "Ann  0:05\nhi\nTranscribed by https://otter.ai\n  TRANSCRIBED BY   HTTP://OTTER.AI/  \n",
         turns({{"Ann", 5, std::nullopt, 1}})},
        {"a footer of another host counts", "Ann  0:05\nTranscribed by https://example.com",
         turns({{"Ann", 5, std::nullopt, 5}})},
        {"times need not rise", "Ann  0:12\nBo  0:05", turns({{"Ann", 12, 5, 0}, {"Bo", 5, std::nullopt, 0}})},
        {"every newline character ends a line",
         "Ann  0:01\r\nBo  0:02\rCy  0:03\u0085Di  0:04\u2028Ed  0:05\u2029Fa  0:06\x0BGu  0:07\x0CHa  0:08",
         turns({{"Ann", 1, 2, 0}, {"Bo", 2, 3, 0}, {"Cy", 3, 4, 0}, {"Di", 4, 5, 0}, {"Ed", 5, 6, 0},
                {"Fa", 6, 7, 0}, {"Gu", 7, 8, 0}, {"Ha", 8, std::nullopt, 0}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReferenceTranscriptParser::parse(c.text), c.turns) << c.name;
        // A byte order mark must change nothing. If it were kept as text, it would end up in the
        // first speaker's name wherever the text opens with a header.
        EXPECT_EQ(ReferenceTranscriptParser::parse("\xEF\xBB\xBF" + c.text), c.turns) << c.name << " with a BOM";
    }
}

// A word is an unbroken run of letters or digits, so an apostrophe, hyphen or decimal point
// splits: "3.14" gives 3 and 14. A line of punctuation alone gives 0 words but the turn remains.
TEST(ReferenceTranscriptParser, WordCounting) {
    struct Case {
        std::string line;
        std::int64_t words;
    };
    const std::vector<Case> cases{
        {"don't", 2}, {"well-known", 2}, {"3.14", 2}, {"... -- !!", 0}, {"Élodie über 42", 3},
        {"\uFB01ne", 1},      // the "fi" ligature becomes two letters of one word
        {"\u2460 items", 2},  // a circled digit is a number
        {"東京 tokyo", 2},
    };
    for (const auto& c : cases) {
        const auto parsed = ReferenceTranscriptParser::parse("Ann  0:05\n" + c.line);
        // Guards the index below. The words of the header itself, name and time, are not part of
        // the count.
        ASSERT_EQ(parsed.size(), 1u) << c.line;
        EXPECT_EQ(parsed[0].wordCount, c.words) << c.line;
    }
}

}  // namespace ReferenceTranscriptParserTests
}  // namespace auren
