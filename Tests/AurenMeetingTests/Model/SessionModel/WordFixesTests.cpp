/*
 * Follows word fixes through their whole path: a segment is opened as a working copy, replacements
 * are applied to it, and the result is written back to a segment. In the working copy a fix is a
 * mark over UTF-16 units of the text, while in a segment it is a range of word indexes, so opening
 * and finishing convert between the two. Applying keeps text, timed words and marks in step, and
 * drops a replacement that cannot apply cleanly instead of failing. The remaining tests cover
 * splitting text into tokens, turning a correction list into replacements and counting automatic
 * fixes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Transcript/Transcript.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"

namespace auren {
namespace WordFixesTests {

using WordFixes::Replacement;
using WordFixes::Working;
using Mark = WordFixes::Working::Mark;
using Kind = TranscriptWordFixKind;

// Kind wraps a raw string and is not a closed enumeration, so a value without a named constant can
// occur, as the counting test below uses.
const Kind correction = Kind::correction;
const Kind term = Kind::term;
const Kind liveCorrection = Kind::liveCorrection;
const Kind reviewEdit = Kind::reviewEdit;

// Lengths must be in UTF-16 units, not in the bytes of the string: an emoji such as U+1F44B is 4
// bytes in UTF-8 but 2 units.
std::int64_t units(const std::string& text) { return static_cast<std::int64_t>(UTF16::units(text).size()); }

TimedWord word(std::string text, std::int64_t offset, double start, double end,
               std::optional<double> confidence = std::nullopt) {
    // Measured before the text is moved into the word, because a moved-from string no longer has a
    // reliable length.
    const std::int64_t length = units(text);
    return TimedWord{std::move(text), start, end, offset, length, confidence};
}

// The bounds are units of the text, unlike those of a TranscriptWordFix, which are word indexes:
// in "a b c" the mark 2 to 5 is the fix 1 to 3.
Mark mark(std::int64_t lower, std::int64_t upper, std::string heard, Kind kind,
          std::optional<std::int64_t> heardWords = std::nullopt) {
    return Mark{HalfOpenRange{lower, upper}, std::move(heard), kind, heardWords, std::nullopt};
}

// Heard text, heard word count, own words and deleted flag stay absent, so whatever the resulting
// mark says about them has to be worked out by applying.
Replacement replace(std::int64_t lower, std::int64_t upper, std::string text, Kind kind) {
    return Replacement{HalfOpenRange{lower, upper}, std::move(text), kind, std::nullopt, std::nullopt, std::nullopt,
                       std::nullopt};
}

// Offsets of these words count from the start of the replacement text, not of the whole text: y at
// 2 in "x y" ends up at 4 when the replacement starts at 2.
Replacement withWords(Replacement replacement, std::vector<TimedWord> words) {
    replacement.words = std::move(words);
    return replacement;
}

// "a b c", one second a word, b from 1 to 2.5.
Working abc() {
    // The three confidences differ so that a result shows which word it took its value from.
    return Working{"a b c", {word("a", 0, 0, 1, 0.9), word("b", 2, 1, 2.5, 0.6), word("c", 4, 2.5, 3, 0.8)}, {}};
}

// Gives failed comparisons a readable form: the word b of abc() prints as [b @2+1 1-2.5 c0.6],
// that is offset, length, times and confidence. Absent values are left out.
std::string described(const Working& working) {
    std::ostringstream out;
    out << "'" << working.text << "' words:";
    for (const auto& w : working.words) {
        out << " [" << w.text << " @" << w.utf16Offset << "+" << w.utf16Length << " " << w.start << "-" << w.end;
        if (w.confidence) out << " c" << *w.confidence;
        out << "]";
    }
    out << " marks:";
    for (const auto& m : working.marks) {
        out << " [" << m.range.lowerBound << ".." << m.range.upperBound << " heard '" << m.heard << "' "
            << m.kind.rawValue;
        if (m.heardWords) out << " x" << *m.heardWords;
        out << "]";
    }
    return out.str();
}

TEST(WordFixesTokens, AreTheRunsOfCharactersBetweenWhiteSpaceInUTF16Units) {
    const struct {
        const char* name;
        std::u16string text;
        std::vector<HalfOpenRange> tokens;
    } cases[] = {
        {"empty", u"", {}},
        {"white space only", u" \t\n\u00A0", {}},
        {"punctuation stays inside", u"word, next.", {{0, 5}, {6, 11}}},
        {"tabs, line breaks and no-break spaces separate", u"a\tb\nc\u00A0d", {{0, 1}, {2, 3}, {4, 5}, {6, 7}}},
        {"a surrogate pair is one character of two units", u"\U0001F44B hi", {{0, 2}, {3, 5}}},
        {"a space carrying a combining mark separates", u"a \u0301b", {{0, 1}, {3, 4}}},
        {"an unpaired surrogate counts as one character", std::u16string{0xD83D, u' ', u'a'}, {{0, 1}, {2, 3}}},
    };
    for (const auto& c : cases) EXPECT_EQ(WordFixes::tokens(c.text), c.tokens) << c.name;
}

// Shared by the tests that compare a complete result, so a case states text, words and marks
// together and a slip in one of them cannot hide behind the others.
struct ApplyCase {
    const char* name;
    Working working;
    std::vector<Replacement> replacements;
    Working expected;
};

void expectApplied(const ApplyCase& c) {
    // Copies taken before the call show afterwards that applying left both of its inputs as they
    // were.
    const Working before = c.working;
    const std::vector<Replacement> replacementsBefore = c.replacements;
    const Working result = WordFixes::applying(c.replacements, c.working);
    EXPECT_EQ(result, c.expected) << c.name << "\n got      " << described(result) << "\n expected "
                                  << described(c.expected);
    EXPECT_EQ(c.working, before) << c.name;
    EXPECT_EQ(c.replacements, replacementsBefore) << c.name;
}

TEST(WordFixesApplying, RewritesTimedWordsAndMarksTheNewText) {
    // Swapping "teh" for "the" keeps the length, so this case isolates what the new word inherits:
    // times 0.5 to 0.9 and confidence 0.7.
    const Working sawTeh{"I saw teh cat",
                         {word("I", 0, 0, 0.2, 0.9), word("saw", 2, 0.2, 0.5, 0.8), word("teh", 6, 0.5, 0.9, 0.7),
                          word("cat", 10, 0.9, 1.2, 0.95)},
                         {}};
    // The range 3 to 6 is the "cat" inside the word. The whole word is rebuilt as con + kitten +
    // enate and keeps its times, the mark covers just 3 to 9, and "now" moves by the 3 added units
    // from 12 to 15.
    const Working concatenate{"concatenate now", {word("concatenate", 0, 0, 1, 0.5), word("now", 12, 1, 1.5, 0.9)}, {}};
    // The word b lasts from 0.2 to 0.9, so two new words get 0.35 each and meet at 0.55, whatever
    // their lengths in letters. Both take the confidence 0.4. Times are compared exactly, so the
    // last word has to end on the old end itself and not on a rounded sum.
    const Working twoTimes{"a b c", {word("a", 0, 0, 0.2), word("b", 2, 0.2, 0.9, 0.4), word("c", 4, 0.9, 1)}, {}};
    // Corrections and terms get a count of heard words from the replaced text ("a b" gives 2),
    // while review edits leave it absent. Own words are taken as a set or not at all: "x y" has 3
    // units, z would reach 4, so x and y are discarded with it and b's time is split at 1.75. With
    // several replacements the shifts add up: "aa" and "cc" each add one unit, so d and its mark
    // move from 6 to 8.
    const ApplyCase cases[] = {
        {"a misheard word: the new word keeps the old one's times and confidence, later words their offsets",
         sawTeh,
         {replace(6, 9, "the", correction)},
         {"I saw the cat",
          {word("I", 0, 0, 0.2, 0.9), word("saw", 2, 0.2, 0.5, 0.8), word("the", 6, 0.5, 0.9, 0.7),
           word("cat", 10, 0.9, 1.2, 0.95)},
          {mark(6, 9, "teh", correction, 1)}}},
        {"part of a word widens to the word, its uncovered parts stay and the mark covers the new text only",
         concatenate,
         {replace(3, 6, "kitten", term)},
         {"conkittenenate now",
          {word("conkittenenate", 0, 0, 1, 0.5), word("now", 15, 1, 1.5, 0.9)},
          {mark(3, 9, "cat", term, 1)}}},
        {"one word becomes two spread evenly, the second ending exactly at the old end",
         twoTimes,
         {replace(2, 3, "two words", reviewEdit)},
         {"a two words c",
          {word("a", 0, 0, 0.2), word("two", 2, 0.2, 0.55, 0.4), word("words", 6, 0.55, 0.9, 0.4),
           word("c", 12, 0.9, 1)},
          {mark(2, 11, "b", reviewEdit)}}},
        {"two words become one, heard words counted for a correction",
         abc(),
         {replace(0, 3, "ab", correction)},
         {"ab c", {word("ab", 0, 0, 2.5, 0.6), word("c", 3, 2.5, 3, 0.8)}, {mark(0, 2, "a b", correction, 2)}}},
        {"the replacement's own heard text, heard words and deleted flag go on the mark",
         abc(),
         {Replacement{{2, 3}, "x", liveCorrection, "bee", 3, std::nullopt, true}},
         {"a x c",
          {word("a", 0, 0, 1, 0.9), word("x", 2, 1, 2.5, 0.6), word("c", 4, 2.5, 3, 0.8)},
          {Mark{{2, 3}, "bee", liveCorrection, 3, true}}}},
        {"a live correction with no text deletes the words and leaves the spaces, with no mark",
         abc(),
         {replace(2, 3, "", liveCorrection)},
         {"a  c", {word("a", 0, 0, 1, 0.9), word("c", 3, 2.5, 3, 0.8)}, {}}},
        {"the replacement's own words, placed at its text",
         abc(),
         {withWords(replace(2, 3, "x y", reviewEdit), {word("x", 0, 1, 1.5, 0.3), word("y", 2, 1.5, 2)})},
         {"a x y c",
          {word("a", 0, 0, 1, 0.9), word("x", 2, 1, 1.5, 0.3), word("y", 4, 1.5, 2), word("c", 6, 2.5, 3, 0.8)},
          {mark(2, 5, "b", reviewEdit)}}},
        {"own words past the replacement text are ignored: evenly spread",
         abc(),
         {withWords(replace(2, 3, "x y", reviewEdit), {word("x", 0, 1, 1.5), word("y", 2, 1.5, 2), word("z", 3, 2, 3)})},
         {"a x y c",
          {word("a", 0, 0, 1, 0.9), word("x", 2, 1, 1.75, 0.6), word("y", 4, 1.75, 2.5, 0.6),
           word("c", 6, 2.5, 3, 0.8)},
          {mark(2, 5, "b", reviewEdit)}}},
        {"own words past the replacement text are ignored: an unchanged text keeps its words",
         abc(),
         {withWords(replace(2, 3, "b", correction), {word("bb", 0, 7, 8)})},
         {"a b c", abc().words, {mark(2, 3, "b", correction, 1)}}},
        {"several replacements shift what follows them, existing marks included",
         Working{"a b c d", {word("a", 0, 0, 1), word("b", 2, 1, 2), word("c", 4, 2, 3), word("d", 6, 3, 4)},
                 {mark(6, 7, "dee", term, 1)}},
         {replace(4, 5, "cc", correction), replace(0, 1, "aa", correction)},
         {"aa b cc d",
          {word("aa", 0, 0, 1), word("b", 3, 1, 2), word("cc", 5, 2, 3), word("d", 8, 3, 4)},
          {mark(0, 2, "a", correction, 1), mark(5, 7, "c", correction, 1), mark(8, 9, "dee", term, 1)}}},
        {"a replacement at the very end of the text",
         abc(),
         {replace(4, 5, "d", correction)},
         {"a b d", {word("a", 0, 0, 1, 0.9), word("b", 2, 1, 2.5, 0.6), word("d", 4, 2.5, 3, 0.8)},
          {mark(4, 5, "c", correction, 1)}}},
        {"an empty word at the very end of the text stays",
         Working{"a b", {word("a", 0, 0, 1), word("b", 2, 1, 2), word("", 3, 2, 2)}, {}},
         {replace(0, 1, "xy", correction)},
         {"xy b", {word("xy", 0, 0, 1), word("b", 3, 1, 2), word("", 4, 2, 2)}, {mark(0, 2, "a", correction, 1)}}},
    };
    for (const auto& c : cases) expectApplied(c);
}

TEST(WordFixesApplying, DropsReplacementsThatCannotApplyCleanly) {
    // The mark sits on b, and marked text is closed to further replacements.
    const Working marked{"a b c", abc().words, {mark(2, 3, "bee", term, 1)}};
    // The mark covers 0 to 3 and the replacement 6 to 9, so they do not touch as given. They
    // collide once the replacement widens to the whole word, 0 to 11, which is why the check must
    // use the widened range.
    const Working concatenateMarked{"concatenate now", {word("concatenate", 0, 0, 1), word("now", 12, 1, 2)},
                                    {mark(0, 3, "kon", term, 1)}};
    // A refused replacement leaves no trace, whatever the reason. Ranges are checked against the
    // text ("a b c" has 5 units, so 4 to 6 is too long) and against surrogate pairs, where both 0
    // to 1 and 1 to 2 would cut the emoji in half. Timed words that do not fit block even a
    // replacement of a good word: "bbbb" at 2 would end at 6 in a text of 3 units.
    const struct {
        const char* name;
        Working working;
        std::vector<Replacement> replacements;
    } cases[] = {
        {"an empty range", abc(), {replace(2, 2, "x", correction)}},
        {"a reversed range", abc(), {replace(3, 2, "x", correction)}},
        {"a negative lower bound", abc(), {replace(-1, 1, "x", correction)}},
        {"an upper bound one past the text", abc(), {replace(4, 6, "d", correction)}},
        {"a term of white space only", abc(), {replace(2, 3, "  ", term)}},
        {"a correction with no text", abc(), {replace(2, 3, "", correction)}},
        {"a review edit of a line break only", abc(), {replace(2, 3, "\n", reviewEdit)}},
        {"a range over white space only, between words", abc(), {replace(1, 2, "x", correction)}},
        {"over an existing fix, even with other text", marked, {replace(2, 3, "x", correction)}},
        {"widened onto an existing fix", concatenateMarked, {replace(6, 9, "x", correction)}},
        {"a range inside a surrogate pair",
         Working{"\U0001F44B hi", {}, {}}, {replace(1, 2, "x", correction), replace(0, 1, "y", correction)}},
        {"timed words that do not fit the text",
         Working{"a b", {word("a", 0, 0, 1), word("bbbb", 2, 1, 2)}, {}}, {replace(0, 1, "x", correction)}},
    };
    // The input doubles as the expected result, so text, words and marks must all come back
    // unchanged.
    for (const auto& c : cases) expectApplied(ApplyCase{c.name, c.working, c.replacements, c.working});
}

TEST(WordFixesApplying, OfCompetingReplacementsTheFirstInTextOrderWins) {
    // Replacements are taken by lower bound, with ties in the order given, and one that meets an
    // accepted one is dropped, not merged. In the second case 0 to 3 wins although it is given
    // last, since 2 to 5 overlaps it. In the third, 0 to 3 widens to the word's 0 to 11 and so
    // takes in 6 to 9.
    const ApplyCase cases[] = {
        {"equal lower bounds: the first given",
         abc(),
         {replace(2, 3, "x", correction), replace(2, 3, "y", correction)},
         {"a x c", {word("a", 0, 0, 1, 0.9), word("x", 2, 1, 2.5, 0.6), word("c", 4, 2.5, 3, 0.8)},
          {mark(2, 3, "b", correction, 1)}}},
        {"overlapping: the smaller lower bound, whatever the given order",
         abc(),
         {replace(2, 5, "q", correction), replace(0, 3, "p", correction)},
         {"p c", {word("p", 0, 0, 2.5, 0.6), word("c", 2, 2.5, 3, 0.8)}, {mark(0, 1, "a b", correction, 2)}}},
        {"a later one that only touches the widened word is dropped too",
         Working{"concatenate now", {word("concatenate", 0, 0, 1), word("now", 12, 1, 2)}, {}},
         {replace(0, 3, "kon", correction), replace(6, 9, "x", correction)},
         {"koncatenate now", {word("koncatenate", 0, 0, 1), word("now", 12, 1, 2)},
          {mark(0, 3, "con", correction, 1)}}},
    };
    for (const auto& c : cases) expectApplied(c);

    // Many replacements at one place, the first given among later ones: the
    // order given decides, however the sort treats equal bounds.
    std::vector<Replacement> many;
    for (int i = 0; i < 40; ++i) {
        // Even numbers aim at b and odd ones at c, 20 each, so r0 and r1 are the first given at
        // their places and the other 38 must be dropped.
        const std::int64_t at = i % 2 == 0 ? 2 : 4;
        many.push_back(replace(at, at + 1, "r" + std::to_string(i), correction));
    }
    const Working result = WordFixes::applying(many, abc());
    EXPECT_EQ(result.text, "a r0 r1") << described(result);
}

TEST(WordFixesApplying, WithoutTimedWordsNothingWidensAndNoWordsAreMade) {
    // With no word spans to widen to, a range is used as given: 7 to 8 replaces just the "e" of
    // "teh", and the mark holds "e" instead of the whole word. An empty word list also stays
    // empty, even if a replacement brings words, because a few timed words among untimed text
    // would not describe the whole text.
    const ApplyCase cases[] = {
        {"part of a token",
         Working{"I saw teh cat", {}, {}},
         {replace(7, 8, "H", correction)},
         {"I saw tHh cat", {}, {mark(7, 8, "e", correction, 1)}}},
        {"a whole token, shifting the marks after it",
         Working{"I saw teh cat", {}, {mark(10, 13, "kat", term, 1)}},
         {replace(6, 9, "the", term)},
         {"I saw the cat", {}, {mark(6, 9, "teh", term, 1), mark(10, 13, "kat", term, 1)}}},
        {"words brought by a replacement are not added",
         Working{"I saw teh cat", {}, {}},
         {withWords(replace(6, 9, "the", correction), {word("the", 0, 1, 2)})},
         {"I saw the cat", {}, {mark(6, 9, "teh", correction, 1)}}},
    };
    for (const auto& c : cases) expectApplied(c);

    // The fixes land on the estimated words of the text.
    TranscriptSegment segment{"S", 0, 4, "I saw teh cat"};
    // Taking the value directly relies on a segment without timed words being accepted.
    const Working fixed = WordFixes::applying({replace(7, 8, "H", correction)}, *Working::of(segment, false));
    const TranscriptSegment finished = WordFixes::finished(fixed, segment);
    EXPECT_TRUE(finished.words.empty());
    // The mark at 7 to 8 lies in the third estimated word, "teh" at 6 to 9, so the fix names the
    // word range 2 to 3 while its heard text is still just "e".
    EXPECT_EQ(finished.fixes, (std::vector<TranscriptWordFix>{{2, 3, "e", correction, 1, std::nullopt}}));
}

TEST(WordFixesApplying, CountsInUTF16UnitsAndKeepsSurrogatePairsWhole) {
    // Both emoji are surrogate pairs of 2 units, so an offset counted in characters or in bytes
    // would come out wrong in the cases below.
    const std::string wave = "\U0001F44B";
    const std::string tea = "\U0001F375";
    // "tea " and the emoji make 6 units in place of the 3 of "teh", so "cat" moves from 10 to 13
    // and the mark ends at 12. The time from 2 to 3 is split at 2.5 between the two new words.
    const ApplyCase cases[] = {
        {"a replacement after an emoji shifts later words by its length in units",
         Working{wave + " hi teh cat",
                 {word(wave, 0, 0, 1), word("hi", 3, 1, 2), word("teh", 6, 2, 3, 0.5), word("cat", 10, 3, 4)},
                 {}},
         {replace(6, 9, "tea " + tea, correction)},
         {wave + " hi tea " + tea + " cat",
          {word(wave, 0, 0, 1), word("hi", 3, 1, 2), word("tea", 6, 2, 2.5, 0.5), word(tea, 10, 2.5, 3, 0.5),
           word("cat", 13, 3, 4)},
          {mark(6, 12, "teh", correction, 1)}}},
        {"an emoji replaced as a whole word",
         Working{"hi " + wave, {word("hi", 0, 0, 1), word(wave, 3, 1, 2)}, {}},
         {replace(3, 5, tea, correction)},
         {"hi " + tea, {word("hi", 0, 0, 1), word(tea, 3, 1, 2)}, {mark(3, 5, wave, correction, 1)}}},
    };
    for (const auto& c : cases) expectApplied(c);
}

TEST(WordFixesWorking, TakesASegmentWhoseWordsAndKeptFixesFitItsText) {
    const std::vector<TimedWord> words = abc().words;
    // Takes the words as they are, without checking them against the text, so segments can be
    // built that opening has to refuse.
    const auto segmentWith = [&](std::vector<TimedWord> w, std::optional<std::vector<TranscriptWordFix>> fixes,
                                 std::string text = "a b c") {
        TranscriptSegment segment{"S", 0, 3, std::move(text), std::move(w)};
        segment.fixes = std::move(fixes);
        return segment;
    };
    // The first two values are word indexes, the end being exclusive.
    const auto fix = [](std::int64_t first, std::int64_t end, std::string heard, std::optional<std::int64_t> heardWords) {
        return TranscriptWordFix{first, end, std::move(heard), term, heardWords, std::nullopt};
    };
    // Opening is all or nothing: one bad fix beside a good one gives no working copy. A heard word
    // count may be absent, otherwise it must lie between 1 and the units of the heard text, so the
    // emoji allows 2 but not 3. Turning off the keeping of fixes skips their checks, but words out
    // of order, overlapping or outside the text are refused either way. An empty word is allowed,
    // yet a fix covering only that word is not, as it has no text to mark.
    const struct {
        const char* name;
        TranscriptSegment segment;
        bool preserving;
        std::optional<Working> expected;
    } cases[] = {
        {"timed words, no fixes", segmentWith(words, std::nullopt), true, Working{"a b c", words, {}}},
        {"a fix over two words", segmentWith(words, std::vector{fix(1, 3, "bee see", 2)}), true,
         Working{"a b c", words, {mark(2, 5, "bee see", term, 2)}}},
        {"fixes ignored unless kept", segmentWith(words, std::vector{fix(1, 9, "x", 0)}), false,
         Working{"a b c", words, {}}},
        {"heard words as many as the heard text's units", segmentWith(words, std::vector{fix(0, 1, "\U0001F44B", 2)}),
         true, Working{"a b c", words, {mark(0, 1, "\U0001F44B", term, 2)}}},
        {"fixes over estimated words when nothing is timed", segmentWith({}, std::vector{fix(2, 3, "see", std::nullopt)}),
         true, Working{"a b c", {}, {mark(4, 5, "see", term)}}},
        {"a zero-length word", segmentWith({word("a", 0, 0, 1), word("", 1, 1, 1), word("b", 2, 1, 2)}, std::nullopt, "a b"),
         true, Working{"a b", {word("a", 0, 0, 1), word("", 1, 1, 1), word("b", 2, 1, 2)}, {}}},
        {"no heard words", segmentWith(words, std::vector{fix(0, 1, "x", 0)}), true, std::nullopt},
        {"more heard words than units", segmentWith(words, std::vector{fix(0, 1, "\U0001F44B", 3)}), true, std::nullopt},
        {"a fix past the words", segmentWith(words, std::vector{fix(2, 4, "x", 1)}), true, std::nullopt},
        {"a fix of no words", segmentWith(words, std::vector{fix(1, 1, "x", 1)}), true, std::nullopt},
        {"a fix before the first word", segmentWith(words, std::vector{fix(-1, 1, "x", 1)}), true, std::nullopt},
        {"a good fix beside a bad one", segmentWith(words, std::vector{fix(0, 1, "x", 1), fix(1, 2, "y", 0)}), true,
         std::nullopt},
        {"a fix over an empty word", segmentWith({word("a", 0, 0, 1), word("", 1, 1, 1)}, std::vector{fix(1, 2, "x", 1)}, "a b"),
         true, std::nullopt},
        {"words out of order", segmentWith({words[1], words[0], words[2]}, std::nullopt), false, std::nullopt},
        {"overlapping words", segmentWith({word("a b", 0, 0, 1), word("b", 2, 1, 2)}, std::nullopt), false, std::nullopt},
        {"a word past the text", segmentWith({words[0], words[1], word("cc", 4, 2, 3)}, std::nullopt), false, std::nullopt},
        {"a negative offset", segmentWith({word("a", -1, 0, 1)}, std::nullopt), false, std::nullopt},
        {"a negative length", segmentWith({TimedWord{"a", 0, 1, 0, -1, std::nullopt}}, std::nullopt), false, std::nullopt},
    };
    for (const auto& c : cases) {
        const TranscriptSegment before = c.segment;
        EXPECT_EQ(Working::of(c.segment, c.preserving), c.expected) << c.name;
        EXPECT_EQ(c.segment, before) << c.name;
    }
}

TEST(WordFixesFinished, RebuildsTheFixesFromTheMarksOverTheNewWords) {
    // Every field set here has a telling value, so one lost or reset while finishing shows up in
    // the comparison below.
    TranscriptSegment segment{"S", 1, 4, "old", {word("old", 0, 1, 4)}, "mic", "P1", "en"};
    // This old fix must not survive: the marks alone decide the new fixes, and with no marks the
    // list becomes absent.
    segment.fixes = std::vector{TranscriptWordFix{0, 1, "older", term, 1, std::nullopt}};
    segment.removed = TranscriptRemovedWords{"gone", {}, std::nullopt, std::nullopt};
    const std::vector<TimedWord> words = {word("a", 0, 1, 2), word("b", 2, 2, 3), word("c", 4, 3, 4)};
    // A mark becomes the range of words it overlaps: 2 to 5 covers b and c and gives 1 to 3, and 3
    // to 4 inside "bb" takes that whole word. The fixes keep the order of the marks, so 1 to 3 may
    // come before 0 to 1. A mark that meets no word, such as 1 to 2 over a space, is dropped.
    const struct {
        const char* name;
        Working working;
        std::optional<std::vector<TranscriptWordFix>> fixes;
    } cases[] = {
        {"no marks: fixes absent, not empty", Working{"a b c", words, {}}, std::nullopt},
        {"marks over one and two words, in mark order",
         Working{"a b c", words, {mark(2, 5, "bee see", liveCorrection), Mark{{0, 1}, "aye", correction, 1, true}}},
         std::vector<TranscriptWordFix>{{1, 3, "bee see", liveCorrection, std::nullopt, std::nullopt},
                                        {0, 1, "aye", correction, 1, true}}},
        {"a mark over part of a word takes the word", Working{"a bb c", {word("a", 0, 1, 2), word("bb", 2, 2, 3)},
                                                             {mark(3, 4, "x", term, 1)}},
         std::vector<TranscriptWordFix>{{1, 2, "x", term, 1, std::nullopt}}},
        {"marks over white space only or nothing are dropped",
         Working{"a b c", words, {mark(1, 2, "x", term), mark(3, 3, "y", term)}}, std::nullopt},
        {"a mark over estimated words when nothing is timed", Working{"a b c", {}, {mark(0, 3, "ab", reviewEdit)}},
         std::vector<TranscriptWordFix>{{0, 2, "ab", reviewEdit, std::nullopt, std::nullopt}}},
    };
    for (const auto& c : cases) {
        const TranscriptSegment before = segment;
        const Working workingBefore = c.working;
        const TranscriptSegment result = WordFixes::finished(c.working, segment);
        EXPECT_EQ(result.fixes, c.fixes) << c.name;
        EXPECT_EQ(result.text, c.working.text) << c.name;
        EXPECT_EQ(result.words, c.working.words) << c.name;
        TranscriptSegment rest = result;
        // With the three rewritten fields put back, comparing the whole segment covers the
        // remaining ones without naming them one by one.
        rest.text = segment.text, rest.words = segment.words, rest.fixes = segment.fixes;
        EXPECT_EQ(rest, segment) << c.name << ": id, times, track, speaker, language and removed words stay";
        EXPECT_EQ(segment, before) << c.name;
        EXPECT_EQ(c.working, workingBefore) << c.name;
    }
}

// Corrections and terms are summed over the segments. Live corrections, review edits and reverts
// stay out, so seven fixes give 2 corrections and 1 term.
TEST(WordFixesCounts, CountOnlyTheAutomaticFixes) {
    const auto fixOf = [](Kind kind) { return TranscriptWordFix{0, 1, "x", kind, std::nullopt, std::nullopt}; };
    Transcript transcript;
    transcript.segments = {TranscriptSegment{"A"}, TranscriptSegment{"B"}, TranscriptSegment{"C"}};
    transcript.segments[0].fixes = std::vector{fixOf(correction), fixOf(term), fixOf(liveCorrection)};
    // A list that is present but empty must add nothing.
    transcript.segments[1].fixes = std::vector<TranscriptWordFix>{};
    // The unnamed kind must be passed over, neither failing nor falling into one of the two
    // counts.
    transcript.segments[2].fixes = std::vector{fixOf(reviewEdit), fixOf(Kind::reviewRevert), fixOf(correction),
                                               fixOf(Kind{"laterKind"})};
    const WordFixes::Counts counts = WordFixes::Counts::of(transcript);
    EXPECT_EQ(counts, (WordFixes::Counts{2, 1}));
    EXPECT_EQ(counts.total(), 3);
    EXPECT_EQ(WordFixes::Counts::of(Transcript{}), (WordFixes::Counts{0, 0}));
}

TEST(WordFixesCorrections, BecomeCorrectionReplacementsThatApplyAsFixes) {
    const CorrectionList list({Correction{"teh", "the"}, Correction{"new york", "New York"}});
    // "Teh" differs from the listed word in case, and "new  york" has two spaces where the list
    // has one. Both must still match.
    const Working working{"Teh cat saw teh\nnew  york",
                          {word("Teh", 0, 0, 1), word("cat", 4, 1, 2), word("saw", 8, 2, 3), word("teh", 12, 3, 4),
                           word("new", 16, 4, 5), word("york", 21, 5, 6)},
                          {}};
    const std::vector<Replacement> replacements = WordFixes::corrections(working, list);
    // The capital of "Teh" carries over to "The". The ranges cover the text as it stands, so "new
    // york" runs from 16 to 25 with both spaces, and the line break at 15 stays outside.
    EXPECT_EQ(replacements, (std::vector<Replacement>{replace(0, 3, "The", correction), replace(12, 15, "the", correction),
                                                      replace(16, 25, "New York", correction)}));
    const Working fixed = WordFixes::applying(replacements, working);
    EXPECT_EQ(fixed.text, "The cat saw the\nNew York");
    // "New York" is one unit shorter than what it replaces, so its mark ends at 24 where the range
    // ended at 25. The heard text keeps both spaces, and its word count is still 2.
    EXPECT_EQ(fixed.marks, (std::vector<Mark>{mark(0, 3, "Teh", correction, 1), mark(12, 15, "teh", correction, 1),
                                              mark(16, 24, "new  york", correction, 2)}));
    EXPECT_TRUE(WordFixes::corrections(working, CorrectionList{}).empty());
}

}  // namespace WordFixesTests
}  // namespace auren
