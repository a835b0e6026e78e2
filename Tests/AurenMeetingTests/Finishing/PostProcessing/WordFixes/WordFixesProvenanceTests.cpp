/*
 * Checks how a fix made to transcript words is traced back to the words of the base transcript,
 * and how such a fix is undone. The first tests cover the steps below a revert: a fix's word
 * indices become UTF-16 offsets, and all fixes of a segment are lined up with the base words. The
 * later tests run whole reverts on a pair of transcripts, a base and a current revision whose
 * fixedFrom names that base. They compare text, word times, renumbered fixes and error sentences,
 * and several confirm that the transcripts passed in stay as they were.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/WordFixes.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace WordFixesProvenanceTests {

using Kind = TranscriptWordFixKind;
using Ranges = std::vector<std::optional<HalfOpenRange>>;

// Word indices are half-open, so fix(1, 3, ...) covers words 1 and 2. Without heardWords the fix
// carries no count of its heard words, the form that some cases below use for older fixes.
TranscriptWordFix fix(std::int64_t first, std::int64_t end, std::string heard, Kind kind,
                      std::optional<std::int64_t> heardWords = std::nullopt) {
    return TranscriptWordFix{first, end, std::move(heard), kind, heardWords, std::nullopt};
}

// Timed words one second each, found in the text in order.
std::vector<TimedWord> timedWords(const std::string& text, double start = 0) {
    std::vector<TimedWord> words;
    for (const auto& token : WordTiming::whitespaceTokens(text)) {
        // The size before the push is the index of the new word, so with a start of 5 the first
        // word runs from 5 to 6 and the second from 6 to 7.
        const double at = start + static_cast<double>(words.size());
        words.push_back(TimedWord{token.text, at, at + 1, token.utf16Offset, token.utf16Length, std::nullopt});
    }
    return words;
}

// The segment is built from text alone, so the words and their offsets come from the text and not
// from timed words.
std::vector<EffectiveWord> effective(const std::string& text) {
    return WordTiming::effectiveWords(testsupport::segment("S", 0, 10, text));
}

// A range starts at the offset of the first covered word and ends at offset plus length of the
// last. For words 1 to 3 of "a bc d" that is 2 and 5 + 1, giving 2 to 6 with the space between
// them included.
TEST(WordFixesCharacterRange, RunsFromTheFirstWordToTheEndOfTheLast) {
    // "a bc d": a 0+1, bc 2+2, d 5+1.
    const auto words = effective("a bc d");
    // Word 1 keeps its place but covers no text, so its range would run from 2 to 2. An empty
    // range is reported as no range.
    std::vector<EffectiveWord> empty = words;
    empty[1].utf16Length = 0;
    empty[1].utf16Offset = 2;
    // The heard count is checked even though it does not shape the range: "ab" has two units, so a
    // count of 2 passes while 3 and 0 are refused. With a text length of 5, the word "d" would end
    // at 6 and is refused too.
    const struct {
        const char* name;
        TranscriptWordFix fix;
        std::vector<EffectiveWord> words;
        std::int64_t textLength;
        std::optional<HalfOpenRange> expected;
    } cases[] = {
        {"one word", fix(1, 2, "x", Kind::term), words, 6, HalfOpenRange{2, 4}},
        {"two words", fix(1, 3, "x", Kind::term), words, 6, HalfOpenRange{2, 6}},
        {"a sound heard count", fix(0, 1, "ab", Kind::term, 2), words, 6, HalfOpenRange{0, 1}},
        {"a heard count above the heard units", fix(0, 1, "ab", Kind::term, 3), words, 6, std::nullopt},
        {"a heard count of 0", fix(0, 1, "ab", Kind::term, 0), words, 6, std::nullopt},
        {"no words", fix(1, 1, "x", Kind::term), words, 6, std::nullopt},
        {"past the words", fix(2, 4, "x", Kind::term), words, 6, std::nullopt},
        {"the last word past the text", fix(2, 3, "x", Kind::term), words, 5, std::nullopt},
        {"an empty word alone", fix(1, 2, "x", Kind::term), empty, 6, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WordFixes::characterRange(c.fix, c.words, c.textLength), c.expected) << c.name;
    }
}

// Placement walks both word lists together: words outside the fixes must match one to one, and
// each fix uses up its own number of base words. In "a X d" over "a b c d", "a" matches, X takes
// "b c" as 1 to 3, and "d" meets base word 3. Corrections and terms go by their heard words, live
// corrections and review edits by the words they cover now.
TEST(WordFixesOriginalWordRanges, PlaceEachFixOnTheWordsOfTheBase) {
    const struct {
        const char* name;
        std::string current;
        std::string base;
        std::vector<TranscriptWordFix> fixes;
        // One range per fix, in the order the fixes were given, not in text order. A single
        // mismatch empties the whole result, so an empty list stands both for a failed placement
        // and for having no fixes at all.
        Ranges expected;
    } cases[] = {
        {"a correction that made two heard words one", "a X d", "a b c d",
         {fix(1, 2, "b c", Kind::correction, 2)}, {HalfOpenRange{1, 3}}},
        {"a term counted from its heard text", "a X d", "a b c d", {fix(1, 2, "b c", Kind::term)},
         {HalfOpenRange{1, 3}}},
        {"a live correction maps as many words as it covers", "a X Y d", "a b c d",
         {fix(1, 3, "b", Kind::liveCorrection)}, {HalfOpenRange{1, 3}}},
        {"a review edit likewise", "a X d", "a b d", {fix(1, 2, "b c e", Kind::reviewEdit, 3)},
         {HalfOpenRange{1, 2}}},
        {"fixes given out of order keep their order", "X b Y", "a a b c c",
         {fix(2, 3, "c c", Kind::correction, 2), fix(0, 1, "a a", Kind::correction, 2)},
         {HalfOpenRange{3, 5}, HalfOpenRange{0, 2}}},
        {"a differing word outside the fixes", "a X e", "a b c d", {fix(1, 2, "b c", Kind::correction, 2)}, {}},
        {"a differing word before the fix", "z X d", "a b c d", {fix(1, 2, "b c", Kind::correction, 2)}, {}},
        {"a base word left over", "a X", "a b c d", {fix(1, 2, "b c", Kind::correction, 2)}, {}},
        {"overlapping fixes", "a X Y d", "a b c d",
         {fix(1, 3, "b c", Kind::correction, 2), fix(2, 3, "c", Kind::correction, 1)}, {}},
        {"a heard text that is not in the base there", "a X d", "a b c d",
         {fix(1, 2, "b q", Kind::correction, 2)}, {}},
        {"more heard words than the base has left", "a X", "a b", {fix(1, 2, "b c", Kind::correction, 2)}, {}},
        {"a fix past the current words", "a X", "a b", {fix(1, 3, "b", Kind::correction, 1)}, {}},
        {"no fixes over equal words", "a b", "a b", {}, {}},
    };
    for (const auto& c : cases) {
        // The base text is passed next to its words because a fitting count is not enough: "b q"
        // heard as two words has room over "b c" but is refused, since the text there differs.
        EXPECT_EQ(WordFixes::originalWordRanges(c.fixes, effective(c.current), effective(c.base),
                                                UTF16::units(c.base)),
                  c.expected)
            << c.name;
    }
}

// The first argument is the index of a fix in the list, and the result is a character range in the
// base text. The other fixes and words still matter, as the fix has to be placed among them first.
TEST(WordFixesOriginalRange, IsTheBaseTextUnderTheFix) {
    const std::vector<TranscriptWordFix> fixes{fix(1, 2, "new york", Kind::term, 2)};
    const TranscriptSegment base = testsupport::segment("S", 0, 4, "I love new york, a lot");
    const auto words = effective("I love NYC, a lot");
    // The fix covers word 1, which is "love" here, while its heard text "new york" starts at base
    // word 2. The words do not line up, so there is no range.
    EXPECT_EQ(WordFixes::originalRange(0, fixes, words, base), std::nullopt) << "word 1 is 'love', not the fix";
    const auto placed = effective("I NYC, a lot");
    const TranscriptSegment shorter = testsupport::segment("S", 0, 4, "I new york, a lot");
    // "new" starts at 2 and "york," starts at 6 with five units, so the range ends at 11. The
    // comma belongs to the word, and the heard text matches although it was noted without it.
    EXPECT_EQ(WordFixes::originalRange(0, fixes, placed, shorter), (HalfOpenRange{2, 11}));
    // There is one fix, so index 1 is just past the list and -1 just before it; both give no range
    // instead of reading outside the list.
    EXPECT_EQ(WordFixes::originalRange(1, fixes, placed, shorter), std::nullopt);
    EXPECT_EQ(WordFixes::originalRange(-1, fixes, placed, shorter), std::nullopt);
}

// The base: "teh new york cat sat", one second a word. The current revision
// fixed "teh" (a correction) and "new york" (a term, two heard words), and
// the user edited "sat" to "sit" in review.
struct RevertFixture {
    Transcript base;
    Transcript current;
    // Later than both createdAt values, so a revert stamped with this time can be told from its
    // sources.
    Date now = dateFromUnixSeconds(1'760'000'000);

    RevertFixture() {
        base.id = "BASE-ID";
        base.createdAt = dateFromUnixSeconds(1'700'000'000);
        base.segments = {testsupport::trackSegment(std::nullopt, 0, 5, "teh new york cat sat",
                                                   timedWords("teh new york cat sat"), "S"),
                         testsupport::trackSegment(std::nullopt, 5, 6, "other", timedWords("other", 5), "O")};
        // Starting from a copy keeps the second segment "O" and all other fields equal, so the two
        // revisions differ only in what is set below.
        current = base;
        current.id = "CURRENT-ID";
        current.createdAt = dateFromUnixSeconds(1'700'000'100);
        current.fixedFrom = base.id;
        TranscriptSegment& segment = current.segments[0];
        segment.text = "the NYC cat sit";
        segment.words = timedWords("the NYC cat sit");
        // timedWords gives each word one second, but NYC stands for two heard words. It is
        // stretched to 1 to 3, and "cat" and "sit" move one second later to match the times of
        // "cat" and "sat" in the base.
        segment.words[1].end = 3, segment.words[2].start = 3, segment.words[2].end = 4;
        segment.words[3].start = 4, segment.words[3].end = 5;
        // The review edit carries no heard count: it is placed by the one word it covers, so it
        // does not count as an older fix in the refusal cases below.
        segment.fixes = std::vector{fix(0, 1, "teh", Kind::correction, 1), fix(1, 2, "new york", Kind::term, 2),
                                    fix(3, 4, "sat", Kind::reviewEdit)};
    }
};

// Sorting by first word lets the tests compare the fixes without relying on the order a revert
// leaves them in. A segment without fixes gives an empty list.
std::vector<TranscriptWordFix> sortedFixes(const TranscriptSegment& segment) {
    std::vector<TranscriptWordFix> fixes = segment.fixes.value_or(std::vector<TranscriptWordFix>{});
    std::sort(fixes.begin(), fixes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return fixes;
}

// Reverting word 1 turns one current word into two, so what follows has to move. The fix over NYC
// becomes a reviewRevert over words 1 to 3 whose heard text is the replaced "NYC".
TEST(WordFixesReverting, PutsTheHeardWordsBackAndMarksTheRevert) {
    const RevertFixture f;
    // Copies taken before the call show that the revert builds a new transcript and leaves both
    // arguments alone.
    const Transcript currentBefore = f.current;
    const Transcript baseBefore = f.base;
    const Transcript reverted = WordFixes::reverting(WordRef{"S", 1}, f.current, f.base, f.now);
    EXPECT_EQ(f.current, currentBefore);
    EXPECT_EQ(f.base, baseBefore);

    const TranscriptSegment& segment = reverted.segments[0];
    EXPECT_EQ(segment.text, "the new york cat sit");
    // Four current words, less NYC, plus "new" and "york" make five.
    ASSERT_EQ(segment.words.size(), 5u);
    EXPECT_EQ(segment.words[1], f.base.segments[0].words[1]) << "the base word, with its times";
    EXPECT_EQ(segment.words[2], f.base.segments[0].words[2]);
    EXPECT_EQ(segment.words[3].text, "cat");
    // "the " takes 4 units, "new " 4 and "york " 5, so "cat" now starts at 13 where it started at
    // 8 before.
    EXPECT_EQ(segment.words[3].utf16Offset, 13);
    // The fix before the revert keeps its place, while the review edit of "sit" moves from word 3
    // to word 4 because the text grew by one word.
    EXPECT_EQ(sortedFixes(segment), (std::vector{fix(0, 1, "teh", Kind::correction, 1),
                                                 fix(1, 3, "NYC", Kind::reviewRevert),
                                                 fix(4, 5, "sat", Kind::reviewEdit)}));

    // The result is a revision of its own, with a fresh uppercase UUID. Its fixedFrom still names
    // the base, which is what allows a further revert on the result.
    EXPECT_NE(reverted.id, f.current.id);
    EXPECT_TRUE(UUID::parse(reverted.id).has_value()) << reverted.id;
    EXPECT_EQ(reverted.id, Unicode::uppercased(reverted.id));
    EXPECT_EQ(reverted.createdAt, f.now);
    EXPECT_EQ(reverted.fixedFrom, "BASE-ID");
    Transcript rest = reverted;
    // Putting back the three changed parts, id, createdAt and segment 0, must give the current
    // transcript again. Any other changed field would show up in this comparison.
    rest.id = f.current.id, rest.createdAt = f.current.createdAt, rest.segments[0] = f.current.segments[0];
    EXPECT_EQ(rest, f.current) << "nothing else changes";
}

// One word replaces one word here, so the later fixes keep their indices. The restored word equals
// the base word as a whole, times included.
TEST(WordFixesReverting, RevertsOneWordFixWithTheBaseTimesAndAnyCase) {
    const RevertFixture f;
    const Transcript reverted = WordFixes::reverting(WordRef{"S", 0}, f.current, f.base, f.now);
    const TranscriptSegment& segment = reverted.segments[0];
    EXPECT_EQ(segment.text, "teh NYC cat sit");
    EXPECT_EQ(segment.words[0], f.base.segments[0].words[0]);
    EXPECT_EQ(sortedFixes(segment), (std::vector{fix(0, 1, "the", Kind::reviewRevert),
                                                 fix(1, 2, "new york", Kind::term, 2),
                                                 fix(3, 4, "sat", Kind::reviewEdit)}));
}

// With no timed words, the fix indices count the words of the text itself. The revert changes the
// text and the fix, and leaves the word list empty instead of making up times.
TEST(WordFixesReverting, WorksOnWordsWithoutTimes) {
    Transcript base;
    base.id = "B";
    base.segments = {testsupport::segment("S", 0, 2, "teh cat")};
    Transcript current = base;
    current.id = "C";
    current.fixedFrom = "B";
    current.segments[0].text = "the cat";
    current.segments[0].fixes = std::vector{fix(0, 1, "teh", Kind::correction, 1)};
    const Transcript reverted = WordFixes::reverting(WordRef{"S", 0}, current, base, dateFromUnixSeconds(5));
    EXPECT_EQ(reverted.segments[0].text, "teh cat");
    EXPECT_TRUE(reverted.segments[0].words.empty());
    EXPECT_EQ(reverted.segments[0].fixes, (std::vector{fix(0, 1, "the", Kind::reviewRevert)}));
}

// Each refusal must throw invalidInput with its own sentence, which tells the user whether the
// word, the transcript or the stored positions stand in the way. Each fixture below spoils one
// thing in an otherwise revertible pair, except where it builds on another.
TEST(WordFixesReverting, RefusesWhatItCannotRevertAndChangesNothing) {
    const RevertFixture fixture;
    const char* notAutomatic = "That word was not fixed automatically.";
    const char* notBelonging = "That word fix no longer belongs to the current transcript.";
    const char* unmatched = "That word fix cannot be matched to the original transcript.";
    const char* older =
        "This segment has a word fix made by an earlier version of Murmel, which edits cannot work around yet. Its "
        "words were not changed.";
    const char* damaged = "That segment's word positions cannot be edited safely.";
    RevertFixture noFixedFrom;
    noFixedFrom.current.fixedFrom = std::nullopt;
    RevertFixture otherBase;
    otherBase.current.fixedFrom = "ANOTHER";
    RevertFixture baseWithoutSegment;
    baseWithoutSegment.base.segments.erase(baseWithoutSegment.base.segments.begin());
    RevertFixture noFixes;
    noFixes.current.segments[0].fixes = std::nullopt;
    RevertFixture olderTerm;  // one token heard, so it stands on "new" alone, where "newyork" is not
    (*olderTerm.current.segments[0].fixes)[1] = fix(1, 2, "newyork", Kind::term);
    // The count of 2 fits the base, but the base reads "new york" there. Since the count is known,
    // the answer is that the fix cannot be matched, not that it is old.
    RevertFixture wrongHeard;
    (*wrongHeard.current.segments[0].fixes)[1] = fix(1, 2, "old york", Kind::term, 2);
    // Same mismatch as above, yet the sentence changes: once a correction in the segment has no
    // heard count, the failed placement is put down to the older fix, even if the user asked about
    // another word.
    RevertFixture olderElsewhere = wrongHeard;  // another fix of the segment lacks its heard count
    (*olderElsewhere.current.segments[0].fixes)[0] = fix(0, 1, "teh", Kind::correction);
    // "cat" starts at 8 in "the NYC cat sit", so an offset of 5 points into NYC. The case reverts
    // word 0, which shows that damage elsewhere in the segment is enough to refuse.
    RevertFixture damagedSegment;
    damagedSegment.current.segments[0].words[2].utf16Offset = 5;
    // The base text has "new" at that place. A difference in case alone already makes the word
    // disagree with its text.
    RevertFixture damagedBase;
    damagedBase.base.segments[0].words[1].text = "New";
    // The added fix covers words 1 and 2 and so shares NYC with the term. The revert is asked for
    // word 0, outside the overlap, and is still refused.
    RevertFixture overlapping;
    overlapping.current.segments[0].fixes->push_back(fix(1, 3, "x", Kind::liveCorrection));
    // The cases hold references to the fixtures, so the fixtures must be declared first and live
    // as long as the table.
    const struct {
        const char* name;
        const RevertFixture& f;
        WordRef word;
        const char* message;
    } cases[] = {
        {"a word of a review edit", fixture, {"S", 3}, notAutomatic},
        {"a word outside every fix", fixture, {"S", 2}, notAutomatic},
        {"a segment without fixes", noFixes, {"S", 0}, notAutomatic},
        {"no fixedFrom", noFixedFrom, {"S", 1}, notBelonging},
        {"fixed from another revision", otherBase, {"S", 1}, notBelonging},
        {"a segment the base lacks", baseWithoutSegment, {"S", 1}, notBelonging},
        {"a segment the transcript lacks", fixture, {"Z", 0}, notBelonging},
        {"a term without heard words that cannot be placed", olderTerm, {"S", 1}, older},
        {"a heard text not in the base", wrongHeard, {"S", 1}, unmatched},
        {"unplaceable beside an older fix", olderElsewhere, {"S", 1}, older},
        {"damaged positions", damagedSegment, {"S", 0}, damaged},
        {"a damaged base segment", damagedBase, {"S", 0}, damaged},
        {"overlapping fixes", overlapping, {"S", 0}, damaged},
    };
    for (const auto& c : cases) {
        const Transcript currentBefore = c.f.current;
        const Transcript baseBefore = c.f.base;
        try {
            // The result is dropped on purpose: returning at all is the failure, and the
            // comparisons after the catch then show that neither transcript was touched.
            WordFixes::reverting(c.word, c.f.current, c.f.base, c.f.now);
            ADD_FAILURE() << c.name << ": reverted";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
        EXPECT_EQ(c.f.current, currentBefore) << c.name;
        EXPECT_EQ(c.f.base, baseBefore) << c.name;
    }
}

// A reverted spot still has a fix on it, but of the kind reviewRevert, which does not count as
// automatic. Other fixes of the same segment stay revertible.
TEST(WordFixesReverting, AnAlreadyRevertedSpotCannotBeRevertedAgain) {
    const RevertFixture f;
    Transcript once = WordFixes::reverting(WordRef{"S", 1}, f.current, f.base, f.now);
    try {
        WordFixes::reverting(WordRef{"S", 1}, once, f.base, f.now);
        ADD_FAILURE() << "reverted twice";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "That word was not fixed automatically.");
    }
    // The second revert works on the result of the first, so the reviewRevert over words 1 to 3
    // must itself be placed on the base. It covers two words and maps to two, which leaves "teh"
    // on base word 0.
    const Transcript twice = WordFixes::reverting(WordRef{"S", 0}, once, f.base, f.now);
    EXPECT_EQ(twice.segments[0].text, "teh new york cat sit");
    EXPECT_EQ(sortedFixes(twice.segments[0]), (std::vector{fix(0, 1, "the", Kind::reviewRevert),
                                                           fix(1, 3, "NYC", Kind::reviewRevert),
                                                           fix(4, 5, "sat", Kind::reviewEdit)}));
}


TEST(WordFixesReverting, RefusesRatherThanDropTheFixWhenTheHeardTextCannotBePutBack) {
    // The base heard only white space under the fix (a word of no text over
    // three spaces); putting that back cannot apply, and the fix must stay.
    Transcript base;
    base.id = "B";
    // The middle word has no text but spans units 1 to 4, all three spaces, so "b" starts at 4.
    base.segments = {testsupport::trackSegment(
        std::nullopt, 0, 3, "a   b",
        {TimedWord{"a", 0, 1, 0, 1, {}}, TimedWord{"", 1, 2, 1, 3, {}}, TimedWord{"b", 2, 3, 4, 1, {}}}, "S")};
    Transcript current = base;
    current.id = "C";
    current.fixedFrom = "B";
    // X sits at 2 with a space on each side, so "b" starts at 4 here as well and both segments
    // have sound positions.
    current.segments[0].text = "a X b";
    current.segments[0].words = {TimedWord{"a", 0, 1, 0, 1, {}}, TimedWord{"X", 1, 2, 2, 1, {}},
                                 TimedWord{"b", 2, 3, 4, 1, {}}};
    // The heard text is one space and its count is 1, so the count passes the limit set by the
    // heard units. The refusal therefore comes from the text that would be put back.
    current.segments[0].fixes = std::vector{fix(1, 2, " ", Kind::correction, 1)};
    try {
        WordFixes::reverting(WordRef{"S", 1}, current, base, dateFromUnixSeconds(5));
        ADD_FAILURE() << "reverted without putting the heard text back";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.message(), "That word fix cannot be matched to the original transcript.");
    }
}

}  // namespace WordFixesProvenanceTests
}  // namespace auren
