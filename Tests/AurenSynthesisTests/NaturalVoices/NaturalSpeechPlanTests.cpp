/*
 * Checks how text is planned into blocks for speech: paragraphs are found, whitespace is
 * collapsed, headings are recognised, pauses are assigned and long paragraphs are split. Tables of
 * small texts pin down each rule for blocks() and split(), and longer generated texts check the
 * limit of 1000 characters. Lengths are in graphemes rather than bytes, so the last test compares
 * the planner's own character boundaries with those of Graphemes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenSynthesis/NaturalVoices/NaturalSpeechPlan.hpp"

namespace auren {
namespace NaturalSpeechPlanTests {

using Block = NaturalSpeechPlan::Block;

std::string planTestRepeated(const std::string& unit, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += unit;
    return text;
}

// A block lists its text, the pause after it in seconds, whether it is a heading, and its
// paragraph number.
TEST(NaturalSpeechPlan, BlocksOfParagraphsHeadingsAndPauses) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<Block> expected;
    };
    // One character over the longest line that could pass for a heading, which makes it an
    // ordinary paragraph with a pause of 0.6.
    const std::string hundredOne = planTestRepeated("a", 101);
    // A heading is followed by 0.9 s, another paragraph by 0.6 s and the last block by none. Only
    // the first paragraph can be a heading, and only with text after it: "Chapter One" alone is
    // plain. Blank paragraphs are dropped before numbering, so the numbers have no gaps.
    const std::vector<Row> rows{
        {"heading then paragraph", "Chapter One\n\nIt was late.",
         {{"Chapter One", 0.9, true, 0}, {"It was late.", 0, false, 1}}},
        {"a lone line", "Chapter One", {{"Chapter One", 0, false, 0}}},
        {"colon ends no heading", "Note:\n\nIt was late.", {{"Note:", 0.6, false, 0}, {"It was late.", 0, false, 1}}},
        {"comma ends no heading", "Well,\n\nit was.", {{"Well,", 0.6, false, 0}, {"it was.", 0, false, 1}}},
        {"101 characters is no heading", hundredOne + "\n\nEnd.",
         {{hundredOne, 0.6, false, 0}, {"End.", 0, false, 1}}},
        {"second paragraph never a heading", "One.\n\nTwo\n\nThree.",
         {{"One.", 0.6, false, 0}, {"Two", 0.6, false, 1}, {"Three.", 0, false, 2}}},
        {"CR LF twice", "One.\r\n\r\nTwo.", {{"One.", 0.6, false, 0}, {"Two.", 0, false, 1}}},
        {"spaces, no-break space and tab between", "One.\n \u00A0\t\nTwo.",
         {{"One.", 0.6, false, 0}, {"Two.", 0, false, 1}}},
        {"one line feed joins", "One\nline.", {{"One line.", 0, false, 0}}},
        {"blank paragraphs use no number", "One.\n\n \t \n\nTwo.\n\n\n\nThree.",
         {{"One.", 0.6, false, 0}, {"Two.", 0.6, false, 1}, {"Three.", 0, false, 2}}},
        {"whitespace collapsed", "  a \t b\u00A0 c  ", {{"a b c", 0, false, 0}}},
        {"empty", "", {}},
        {"whitespace only", " \n\n\t\u00A0\r\n", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(NaturalSpeechPlan::blocks(row.text), row.expected) << row.name;
}

TEST(NaturalSpeechPlan, SplitCutsAtSentencesClausesWordsAndCharacters) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t limit;
        std::vector<std::string> expected;
    };
    const std::string thousand = planTestRepeated("x", 1000);
    // Cuts are tried at sentence ends, then clauses, then words, then anywhere. With a limit of
    // 20, "One two. Three four." fits exactly, so "Five six." starts a new piece. In `He said
    // "go." Then he left.` the quote hides the sentence end, and the cut falls between words after
    // 18 characters.
    const std::vector<Row> rows{
        {"short is whole", "One. Two.", 20, {"One. Two."}},
        {"sentences packed", "One two. Three four. Five six.", 20, {"One two. Three four.", "Five six."}},
        {"period then quote does not end", "He said \"go.\" Then he left.", 20, {"He said \"go.\" Then", "he left."}},
        {"period then bracket does not end", "See (the end.) And more here.", 18, {"See (the end.) And", "more here."}},
        {"only the last of three periods ends", "Wait... then go on now.", 10, {"Wait...", "then go on", "now."}},
        {"ellipsis is one character", "Wait\u2026 then go.", 8, {"Wait\u2026", "then go."}},
        {"clauses", "first part, second part; third", 14, {"first part,", "second part;", "third"}},
        {"hard cut", "abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"1000 whole", thousand, 1000, {thousand}},
        {"1001 cut", thousand + "y", 1000, {thousand, "y"}},
    };
    for (const Row& row : rows) EXPECT_EQ(NaturalSpeechPlan::split(row.text, row.limit), row.expected) << row.name;
}

TEST(NaturalSpeechPlan, LongParagraphsBecomeBlocksOfAtMostAThousandCharacters) {
    // 2,500 characters of sentences: blocks end at sentence ends, packed greedily.
    const std::string sentence = "The quick brown fox jumps over the lazy dog again. ";  // 51 characters
    // 49 sentences of 51 characters and the closing "Last one." make 2508 characters. As 19
    // sentences take 968 and a twentieth would make 1019, the paragraph gives three blocks, and
    // "After." is the fourth.
    std::string text = planTestRepeated(sentence, 49);
    text += "Last one.";
    const std::vector<Block> blocks = NaturalSpeechPlan::blocks(text + "\n\nAfter.");
    ASSERT_GE(blocks.size(), 4u);
    std::string rejoined;
    // Stops before the final block, "After.", which belongs to the next paragraph.
    for (std::size_t i = 0; i + 1 < blocks.size(); ++i) {
        EXPECT_LE(Graphemes::count(blocks[i].text), 1000u);
        EXPECT_EQ(blocks[i].text.back(), '.');
        EXPECT_EQ(blocks[i].paragraph, 0);
        // Only the last piece of a paragraph carries the pause. Pieces cut for length follow each
        // other without one, or the voice would halt in mid-paragraph.
        EXPECT_EQ(blocks[i].pauseAfter, i + 2 == blocks.size() ? 0.6 : 0.0);
        if (!rejoined.empty()) rejoined += ' ';
        rejoined += blocks[i].text;
    }
    // A cut drops the one space it falls on and nothing else, so joining the pieces with spaces
    // restores the paragraph.
    EXPECT_EQ(rejoined, text);
    // Greedy: each block but the paragraph's last could not take the next sentence.
    EXPECT_GT(Graphemes::count(blocks[0].text) + 51, 1000u);

    // 2,500 characters without spaces or punctuation, some of them not ASCII.
    const std::string run = planTestRepeated("\u00E9", 2500);
    // Each of these characters takes two bytes in UTF-8. Counting bytes would cut after 500 of
    // them and give five blocks instead of three.
    const std::vector<Block> cut = NaturalSpeechPlan::blocks(run);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(Graphemes::count(cut[0].text), 1000u);
    EXPECT_EQ(Graphemes::count(cut[1].text), 1000u);
    EXPECT_EQ(Graphemes::count(cut[2].text), 500u);
}

// The planner finds character ends in its own way, and they must agree with Graphemes, or blocks
// could exceed the limit or split a character. The texts hold the difficult cases: CR LF,
// combining marks, flag pairs, joined emoji, Hangul and ill-formed bytes.
TEST(NaturalSpeechPlan, CharactersAreTheBreakIteratorsGraphemes) {
    const std::vector<std::string> texts{
        "",
        "plain ASCII, caf\u00E9 and \u201Cquotes\u201D \u2014 dashes\u2026",
        "CR LF\r\n\r\nand a lone CR\r.",
        "e\u0301 and a\u0308\u0301 marks",
        "\u0301 a mark first",
        "flags \U0001F1E8\U0001F1E6\U0001F1EB\U0001F1F7\U0001F1E8 odd",
        "family \U0001F468\u200D\U0001F469\u200D\U0001F467 and \u00A9\u200D\u00A9 and \u203C\uFE0F",
        "\uD55C\uAD6D\uC5B4 \u1100\u1161\u11A8 Hangul",
        "\u0915\u094D\u0937 Devanagari, \u0600\u0661 prepend",
        "tab\t\u0301 and line feed\n\u0301 with marks",
        std::string("ill\xFF formed \xE2\x80 bytes e\u0301"),
    };
    for (const std::string& text : texts) {
        std::vector<std::size_t> expected;
        Graphemes::forEach(text, [&expected](std::size_t, std::size_t end) {
            expected.push_back(end);
            return true;
        });
        EXPECT_EQ(NaturalSpeechPlan::characters(text).ends, expected) << text;
    }
}

}  // namespace NaturalSpeechPlanTests
}  // namespace auren
