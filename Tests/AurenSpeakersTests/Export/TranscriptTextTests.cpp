/*
 * Checks how a range of transcript words is cut back out of its segment's text with the
 * punctuation around the words kept. Segments with timed words at stated offsets become a
 * TranscriptText::Segment, which is asked for the text of half-open word ranges. Offsets that fit
 * give a slice of the original text, trimmed at its edges; offsets that do not fit give the words
 * joined by spaces. The last two tests go one level up, to the lookup of segments by ID and the
 * joining of several spans.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AurenSpeakers/Export/TranscriptText.hpp"

namespace auren {
namespace TranscriptTextTests {

// Timed words at the given UTF-16 offsets; their own texts are the words.
TranscriptSegment timedSegment(std::string id, std::string text, const std::vector<std::string>& words,
                               const std::vector<std::int64_t>& offsets) {
    TranscriptSegment segment;
    segment.id = std::move(id);
    segment.text = std::move(text);
    // Offsets must hold at least one entry per word, because the loop indexes both by the word
    // count. The expected cuts follow from the offsets, not from the times, which just keep the
    // words in order.
    for (std::size_t i = 0; i < words.size(); ++i) {
        segment.words.push_back(TimedWord{words[i], double(i), double(i) + 0.5, offsets[i],
                                          std::int64_t(words[i].size()), std::nullopt});
    }
    return segment;
}

// One expectation: the words from first up to, but not including, end read as text.
struct Cut {
    std::int64_t first, end;
    std::string text;
};

// EXPECT lets the other cuts of a table run after one fails, so the label and range in the message
// are needed to find the failing one.
void expectCuts(const TranscriptText::Segment& segment, const std::vector<Cut>& cuts, const std::string& label) {
    for (const auto& cut : cuts) {
        EXPECT_EQ(segment.text(cut.first, cut.end), cut.text) << label << " words " << cut.first << "..<" << cut.end;
    }
}

TEST(TranscriptTextSegment, CutsKeepPunctuationAroundTheWords) {
    // “Hi,” she said. — the quotes, the comma and the full stop are no words.
    const auto quoted = TranscriptText::Segment::of(
        timedSegment("s", "\u201CHi,\u201D she said.", {"Hi", "she", "said"}, {1, 6, 10}));
    // Word 0 has offset 1, yet its cut starts at the opening quote: a cut with the first word
    // reaches back to the start of the text, and one with the last word runs on to its end. Cut
    // 1..<2 covers units 6 to 10, "she ", and trimming drops the space. The range -5..<99 is
    // clamped to the three words.
    expectCuts(quoted,
               {{0, 3, "\u201CHi,\u201D she said."},
                {0, 1, "\u201CHi,\u201D"},
                {1, 3, "she said."},
                {2, 3, "said."},
                {1, 2, "she"},
                {-5, 99, "\u201CHi,\u201D she said."}},
               "quoted");
    // The cut of a middle word ends where the next word starts.
    const auto plain =
        TranscriptText::Segment::of(timedSegment("s", "Well, yes. Fine", {"Well", "yes", "Fine"}, {0, 6, 11}));
    expectCuts(plain, {{0, 1, "Well,"}, {1, 2, "yes."}, {2, 3, "Fine"}}, "plain");
}

TEST(TranscriptTextSegment, EmptyRangesGiveNothing) {
    const auto segment =
        TranscriptText::Segment::of(timedSegment("s", "one two", {"one", "two"}, {0, 4}));
    // With two words, 2..<5 starts past them, 2..<1 runs backwards and -3..<0 clamps to nothing.
    expectCuts(segment, {{1, 1, ""}, {2, 5, ""}, {2, 1, ""}, {-3, 0, ""}}, "empty");
    expectCuts(TranscriptText::Segment::of(timedSegment("s", "", {}, {})), {{0, 1, ""}}, "no words");
}

TEST(TranscriptTextSegment, OffsetsThatDoNotFitGiveTheWordsJoinedBySpaces) {
    const std::string text = "one, two; three.";
    const std::vector<std::string> words{"one", "two", "three"};
    // Soundness is judged per cut, and for the words inside it as well as its ends. "Backwards"
    // 1..<3 would slice units 10 to 16, "three.", and lose a word, so it falls back to "two
    // three". With 99 as the last offset, 0..<1 still slices units 0 to 5 and keeps its comma.
    const struct {
        std::string label;
        std::vector<std::int64_t> offsets;
        std::vector<Cut> cuts;
    } cases[] = {
        {"sound", {0, 5, 10}, {{0, 3, "one, two; three."}, {1, 2, "two;"}}},
        {"backwards", {0, 10, 5}, {{0, 3, "one two three"}, {1, 3, "two three"}}},
        {"past the text", {0, 5, 99}, {{0, 3, "one two three"}, {1, 2, "two"}, {0, 1, "one,"}}},
        {"negative", {-1, 5, 10}, {{0, 3, "one two three"}, {1, 3, "two; three."}}},
    };
    for (const auto& c : cases) {
        expectCuts(TranscriptText::Segment::of(timedSegment("s", text, words, c.offsets)), c.cuts, c.label);
    }
}

TEST(TranscriptTextSegment, OffsetsCountUTF16UnitsAndNeverSplitASurrogatePair) {
    // x , ␠ [👍 = two units] ! ␠ y .
    const std::string text = "x, \U0001F44D! y.";
    const std::vector<std::string> words{"x", "\U0001F44D", "y"};
    expectCuts(TranscriptText::Segment::of(timedSegment("s", text, words, {0, 3, 7})),
               {{0, 3, text}, {1, 2, "\U0001F44D!"}, {2, 3, "y."}}, "sound");
    // Offset 4 is the second half of the pair at units 3 and 4. Cuts that use it fall back to the
    // words and lose the "!", while 0..<1 ends at unit 3 and stays a slice.
    expectCuts(TranscriptText::Segment::of(timedSegment("s", text, words, {0, 3, 4})),
               {{0, 3, "x \U0001F44D y"}, {1, 2, "\U0001F44D"}, {0, 1, "x,"}}, "inside the pair");
    // Two-byte letters count one unit each.
    expectCuts(TranscriptText::Segment::of(timedSegment("s", "\u00C9t\u00E9, oui", {"\u00C9t\u00E9", "oui"}, {0, 5})),
               {{0, 1, "\u00C9t\u00E9,"}, {1, 2, "oui"}}, "accents");
}

TEST(TranscriptTextSegment, BrokenUnitsAndBlankCuts) {
    // A lone surrogate inside a cut reads as a replacement character.
    const TranscriptText::Segment lone{std::u16string{u'a', char16_t(0xD800), u'b'},
                                       {{"a", 0, 1, 0, 1, false}, {"b", 1, 2, 2, 1, false}}};
    // The segment is built directly from UTF-16 units, which lets the text hold half a pair.
    EXPECT_EQ(lone.text(0, 2), "a\uFFFDb");
    // A cut of white space alone falls back to the words, trimmed.
    const TranscriptText::Segment blank{u"  \n", {{"x", 0, 1, 0, 1, false}, {" y\n", 1, 2, 1, 1, false}}};
    // Joining gives "x", one space and " y\n"; trimming then takes the final line break but leaves
    // both inner spaces.
    EXPECT_EQ(blank.text(0, 2), "x  y");
}

TEST(TranscriptTextSegment, CutsLoseWhiteSpaceOfEveryKindAtTheirEdgesOnly) {
    // U+3000 and U+00A0 are space separators, U+2028 a line separator.
    const std::string text = "\u3000\u00A0Hi,\u00A0there\u2028\t";
    const auto segment = TranscriptText::Segment::of(timedSegment("s", text, {"Hi", "there"}, {2, 6}));
    expectCuts(segment, {{0, 2, "Hi,\u00A0there"}, {0, 1, "Hi,"}, {1, 2, "there"}}, "edges");
}

TEST(TranscriptTextSegment, SegmentsWithoutTimedWordsUseTheirTextTokens) {
    TranscriptSegment segment;
    segment.id = "s";
    segment.start = 0;
    segment.end = 2;
    segment.text = "  Hello,   world!\n";
    const auto words = TranscriptText::Segment::of(segment);
    ASSERT_EQ(words.words.size(), 2u);
    // The tokens carry their own punctuation, and the slice keeps the three spaces between them,
    // which a join would reduce to one.
    expectCuts(words, {{0, 2, "Hello,   world!"}, {0, 1, "Hello,"}, {1, 2, "world!"}}, "estimated");
}

TEST(TranscriptText, KeepsTheFirstSegmentOfAnID) {
    Transcript transcript;
    transcript.segments = {timedSegment("a", "first", {"first"}, {0}), timedSegment("b", "other", {"other"}, {0}),
                           timedSegment("a", "second", {"second"}, {0})};
    const TranscriptText text(transcript);
    EXPECT_EQ(text.segments().size(), 2u);
    ASSERT_NE(text.segment("a"), nullptr);
    EXPECT_EQ(text.segment("a")->text(0, 1), "first");
    ASSERT_NE(text.segment("b"), nullptr);
    EXPECT_EQ(text.segment("b")->text(0, 1), "other");
    EXPECT_EQ(text.segment("c"), nullptr);
}

TEST(TranscriptText, TextOfSpansJoinsTheirPiecesWithOneSpace) {
    Transcript transcript;
    transcript.segments = {timedSegment("a", "\u201CHi,\u201D she said.", {"Hi", "she", "said"}, {1, 6, 10}),
                           timedSegment("b", "Yes.", {"Yes"}, {0})};
    const TranscriptText text(transcript);
    const struct {
        std::string label;
        std::vector<WordSpan> spans;
        std::string text;
    } cases[] = {
        {"none", {}, ""},
        {"one segment whole", {{"a", 0, 3}}, "\u201CHi,\u201D she said."},
        {"in order given", {{"b", 0, 1}, {"a", 1, 2}}, "Yes. she"},
        {"unknown and empty spans skipped", {{"zz", 0, 1}, {"a", 2, 2}, {"b", 0, 1}, {"a", 5, 9}}, "Yes."},
    };
    // A skipped span adds no separator either: "Yes." stands without a space on any side.
    for (const auto& c : cases) EXPECT_EQ(text.text(c.spans), c.text) << c.label;
}

}  // namespace TranscriptTextTests
}  // namespace auren
