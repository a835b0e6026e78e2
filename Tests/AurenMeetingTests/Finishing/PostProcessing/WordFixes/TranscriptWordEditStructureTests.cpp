/*
 * Pins the structural rules that word edits depend on, using segments built in memory, with no
 * session or files. Word positions are offsets and lengths in UTF-16 units, and fixes are
 * half-open ranges of word indices; the tests cover when either counts as damage and when that
 * damage refuses an edit. The later tests cover the text shown for a range of words, the return of
 * removed words, the quoting of typed text and the bounds of a single fix. Most tests are tables
 * whose row name is printed when a check fails.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace TranscriptWordEditStructureTests {

using Kind = TranscriptWordFixKind;

// Every word gets the same times, 0 to 1, so verdicts in these tests turn on text and position and
// not on timing. Offset and length are in UTF-16 units.
TimedWord word(std::string text, std::int64_t offset, std::int64_t length) {
    return TimedWord{std::move(text), 0, 1, offset, length, std::nullopt};
}

// Nothing here checks that the words fit the text, which lets a row describe damaged positions.
TranscriptSegment timed(std::string text, std::vector<TimedWord> words, std::string id = "S") {
    return testsupport::trackSegment(std::nullopt, 0, 4, std::move(text), std::move(words), std::move(id));
}

// The segment is taken by value, so one segment can serve many rows without a row's fixes reaching
// the next.
TranscriptSegment withFixes(TranscriptSegment segment, std::optional<std::vector<TranscriptWordFix>> fixes) {
    segment.fixes = std::move(fixes);
    return segment;
}

// By default the heard word count is unset, which is accepted; rows about the count set it
// themselves.
TranscriptWordFix fix(std::int64_t first, std::int64_t end, std::string heard = "x",
                      std::optional<std::int64_t> heardWords = std::nullopt, Kind kind = Kind::correction) {
    return TranscriptWordFix{first, end, std::move(heard), kind, heardWords, std::nullopt};
}

// A segment whose words were removed in review: no text, words or fix list.
TranscriptSegment removedSegment() {
    // The segment's own text is empty, and the offsets of "a" and "b" refer to the removed text "a
    // b" instead.
    TranscriptSegment segment = testsupport::segment("S", 0, 2, "");
    segment.removed = TranscriptRemovedWords{"a b", {word("a", 0, 1), word("b", 2, 1)}, std::nullopt, std::nullopt};
    return segment;
}

// The id and fixedFrom matter to the refusal test, where a base counts if its id is the one the
// current transcript was fixed from.
Transcript transcript(std::string id, std::vector<TranscriptSegment> segments,
                      std::optional<std::string> fixedFrom = std::nullopt) {
    Transcript made;
    made.id = std::move(id);
    made.segments = std::move(segments);
    made.fixedFrom = std::move(fixedFrom);
    return made;
}

const std::string pair = "\U0001F600";  // two UTF-16 units

TEST(TranscriptWordEditDamage, JudgesRemovedWordsPositionsTextsAndFixes) {
    // With no timed words the words come from the text, four here, so fix ranges are judged
    // against 0..<4: 3..<5 runs past them. Ranges may touch and may be listed in any order, but
    // may not share a word, so 0..<2 with 2..<3 is fine and 0..<2 with 1..<3 is not.
    const TranscriptSegment untimed = testsupport::segment("S", 0, 4, "a b c d");
    // An empty list differs from no list: it is damage on a segment whose words were removed, yet
    // fine on one that still has words.
    TranscriptSegment removedWithFixList = removedSegment();
    removedWithFixList.fixes = std::vector<TranscriptWordFix>{};
    TranscriptSegment removedWithText = removedSegment();
    removedWithText.text = "a b";
    TranscriptSegment removedWithWords = removedSegment();
    // Even a word with no text and no length counts as a word left behind.
    removedWithWords.words = {word("", 0, 0)};
    const struct {
        const char* name;
        TranscriptSegment segment;
        bool damaged;
    } cases[] = {
        {"removed: no text, words or fix list", removedSegment(), false},
        {"removed with an empty fix list", removedWithFixList, true},
        {"removed but still with text", removedWithText, true},
        {"removed but still with a word", removedWithWords, true},
        {"empty text, no words", testsupport::segment("S", 0, 1, ""), false},
        {"untimed words from the text", untimed, false},
        {"a word starting at the previous end", timed("aaaa", {word("aa", 0, 2), word("aa", 2, 2)}), false},
        {"a word starting one unit earlier", timed("aaaa", {word("aa", 0, 2), word("aa", 1, 2)}), true},
        {"a word past the text", timed("ab", {word("ab", 1, 2)}), true},
        {"a negative offset", timed("ab", {word("ab", -1, 2)}), true},
        {"a negative length", timed("ab", {word("", 1, -1)}), true},
        {"an empty word between two", timed("ab", {word("a", 0, 1), word("", 1, 0), word("b", 1, 1)}), false},
        {"the emoji itself", timed("a" + pair + "b", {word(pair, 1, 2)}), false},
        {"an offset on the low half of an emoji", timed("a" + pair + "b", {word("\uFFFD", 2, 1)}), true},
        {"a word ending inside an emoji", timed("a" + pair + "b", {word("a\uFFFD", 0, 2)}), true},
        {"a word ending just before the pair", timed("a" + pair + "b", {word("a", 0, 1)}), false},
        {"recorded 'Hello' over ' Hello\\n'", timed(" Hello\n", {word("Hello", 0, 7)}), false},
        {"recorded ' Hello ' over 'Hello'", timed("Hello", {word(" Hello ", 0, 5)}), false},
        {"recorded 'Hello' over 'hello'", timed("hello", {word("Hello", 0, 5)}), true},
        {"recorded 'Hello' over 'Hell'", timed("Hello", {word("Hello", 0, 4)}), true},
        {"fixes 0..<2 and 1..<3", withFixes(untimed, std::vector{fix(0, 2), fix(1, 3)}), true},
        {"fixes 1..<3 and 0..<2", withFixes(untimed, std::vector{fix(1, 3), fix(0, 2)}), true},
        {"fixes 0..<2 and 2..<3", withFixes(untimed, std::vector{fix(0, 2), fix(2, 3)}), false},
        {"fixes 2..<3 and 0..<2", withFixes(untimed, std::vector{fix(2, 3), fix(0, 2)}), false},
        {"the same fix twice", withFixes(untimed, std::vector{fix(1, 2), fix(1, 2)}), true},
        {"an empty fix list", withFixes(untimed, std::vector<TranscriptWordFix>{}), false},
        {"a fix past the words", withFixes(untimed, std::vector{fix(3, 5)}), true},
        {"a fix of no words", withFixes(untimed, std::vector{fix(2, 2)}), true},
        {"a fix before the first word", withFixes(untimed, std::vector{fix(-1, 1)}), true},
        {"heardWords 0", withFixes(untimed, std::vector{fix(0, 1, "ab", 0)}), true},
        {"heardWords the length of heard", withFixes(untimed, std::vector{fix(0, 1, "ab", 2)}), false},
        {"heardWords above the length of heard", withFixes(untimed, std::vector{fix(0, 1, "ab", 3)}), true},
        {"heardWords counted in UTF-16 units", withFixes(untimed, std::vector{fix(0, 1, pair, 2)}), false},
    };
    // The rows on heardWords show its limit to be the UTF-16 length of the heard text: one emoji
    // allows a count of 2, and "ab" allows 2 but not 3.
    for (const auto& c : cases) EXPECT_EQ(TranscriptWordEdit::isDamaged(c.segment), c.damaged) << c.name;
}

// ASCII text is checked on its bytes, any other on its UTF-16 units: the
// same words over the same text get the same verdict either way.
TEST(TranscriptWordEditDamage, JudgesASCIIAndOtherTextAlike) {
    // The accented letter is one UTF-16 unit but two bytes in UTF-8, so an offset counted in bytes
    // would be off by one here.
    const std::string ahead = "\u00E9 ";  // two UTF-16 units before the words
    // Where words overlap, "bc" at 1+2 matches the text it points at, so the verdict must come
    // from the positions. In the row that runs past the text, 1+2 ends at 3 in a text of two
    // units.
    const struct {
        const char* name;
        std::string text;
        std::vector<TimedWord> words;
        bool damaged;
    } cases[] = {
        {"words as the text says", "ab cd", {word("ab", 0, 2), word("cd", 3, 2)}, false},
        {"white space around the pointed text", " ab ", {word("ab", 0, 4)}, false},
        {"white space around the recorded word", "ab", {word(" ab\n", 0, 2)}, false},
        {"another case", "ab", {word("AB", 0, 2)}, true},
        {"a word cut short", "abc", {word("abc", 0, 2)}, true},
        {"overlapping words", "abcd", {word("ab", 0, 2), word("bc", 1, 2)}, true},
        {"a word past the text", "ab", {word("ab", 1, 2)}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptWordEdit::isDamaged(timed(c.text, c.words)), c.damaged) << c.name << ", ASCII";
        std::vector<TimedWord> shifted = c.words;
        // Moves each word past the two units put in front, so it points at the same letters as in
        // the ASCII run.
        for (auto& w : shifted) w.utf16Offset += 2;
        EXPECT_EQ(TranscriptWordEdit::isDamaged(timed(ahead + c.text, shifted)), c.damaged) << c.name << ", beyond ASCII";
    }
}

TEST(TranscriptWordEditTranscriptChecks, FindRepeatedIDsAndReviewEdits) {
    const TranscriptSegment plain = testsupport::segment("A", 0, 1, "a");
    // Builds a one-word segment whose single word is covered by one fix, so rows differ in the
    // kind of fix and not in its shape.
    auto fixed = [&](std::string id, Kind kind) {
        return withFixes(testsupport::segment(std::move(id), 0, 1, "a"), std::vector{fix(0, 1, "x", 1, kind)});
    };
    TranscriptSegment removed = removedSegment();
    removed.id = "R";
    // Corrections, terms and live corrections do not count as review edits, while a review edit, a
    // reverted fix and removed words do. The removed segment has no fix list, so looking at fixes
    // alone would miss it. Ids repeat even where the text and times differ, as the two "A"
    // segments show.
    const struct {
        const char* name;
        std::vector<TranscriptSegment> segments;
        bool repeated;
        bool reviewEdits;
    } cases[] = {
        {"no segments", {}, false, false},
        {"distinct ids, no fixes", {plain, testsupport::segment("B", 1, 2, "b")}, false, false},
        {"an id twice", {plain, testsupport::segment("A", 1, 2, "b")}, true, false},
        {"automatic fixes and a live correction",
         {fixed("A", Kind::correction), fixed("B", Kind::term), fixed("C", Kind::liveCorrection)}, false, false},
        {"a review edit", {plain, fixed("B", Kind::reviewEdit)}, false, true},
        {"a reverted fix", {fixed("B", Kind::reviewRevert)}, false, true},
        {"removed words", {plain, removed}, false, true},
    };
    for (const auto& c : cases) {
        const Transcript t = transcript("T", c.segments);
        EXPECT_EQ(TranscriptWordEdit::hasRepeatedSegmentIDs(t), c.repeated) << c.name;
        EXPECT_EQ(TranscriptWordEdit::hasReviewEdits(t), c.reviewEdits) << c.name;
    }
}

TEST(TranscriptWordEditStructureRefusal, RefusesDamageInTheSegmentOrTheBaseItWasFixedFrom) {
    const TranscriptSegment sound = testsupport::segment("S", 0, 1, "a b");
    // The word would end at unit 3 of a two-unit text, so this segment is damaged; the next one
    // has the same damage under another id.
    const TranscriptSegment damaged = timed("ab", {word("ab", 1, 2)});
    const TranscriptSegment otherDamaged = timed("ab", {word("ab", 1, 2)}, "D");
    // Damage is judged for the asked segment alone, in the current transcript and in the base, so
    // damage elsewhere does not block an edit. Repeated ids refuse the whole transcript, even for
    // an id it does not hold, because an id no longer names one segment. A base is considered when
    // its id equals fixedFrom; with "X" against "B", or with no fixedFrom, its damage is ignored.
    const struct {
        const char* name;
        std::string segmentID;
        Transcript current;
        std::optional<Transcript> base;
        bool refused;
    } cases[] = {
        {"sound, no base", "S", transcript("C", {sound}), std::nullopt, false},
        {"the segment damaged", "S", transcript("C", {damaged}), std::nullopt, true},
        {"a damaged base with another id than fixedFrom", "S", transcript("C", {sound}, "B"),
         transcript("X", {damaged}), false},
        {"a damaged base with the matching id", "S", transcript("C", {sound}, "B"), transcript("B", {damaged}), true},
        {"a damaged base of a transcript not fixed from any", "S", transcript("C", {sound}),
         transcript("B", {damaged}), false},
        {"only another base segment damaged", "S", transcript("C", {sound}, "B"),
         transcript("B", {sound, otherDamaged}), false},
        {"an unknown segment beside damaged ones", "Z", transcript("C", {damaged, otherDamaged}), std::nullopt,
         false},
        {"repeated ids", "S", transcript("C", {sound, sound}), std::nullopt, true},
        {"repeated ids, even for an unknown segment", "Z", transcript("C", {sound, sound}), std::nullopt, true},
        {"repeated ids in the counted base", "S", transcript("C", {sound}, "B"), transcript("B", {sound, sound}),
         true},
        {"repeated ids in a base that does not count", "S", transcript("C", {sound}, "B"),
         transcript("X", {sound, sound}), false},
    };
    for (const auto& c : cases) {
        const auto refusal = TranscriptWordEdit::structureRefusal(c.segmentID, c.current, c.base);
        EXPECT_EQ(refusal.has_value(), c.refused) << c.name;
        // Rows that are not refused hold no error to inspect.
        if (refusal) {
            EXPECT_EQ(refusal->kind(), AurenError::Kind::invalidInput) << c.name;
            // Damaged positions and repeated ids share this sentence, the same one damagedMarks
            // gives.
            EXPECT_EQ(refusal->message(), "That segment's word positions cannot be edited safely.") << c.name;
        }
    }
}

TEST(TranscriptWordEditRefusals, AreInvalidInputWithTheirSentences) {
    // These functions return the error as a value, so a caller can throw it or hand it on.
    const struct {
        const char* name;
        AurenError error;
        const char* message;
    } cases[] = {
        {"damagedMarks", TranscriptWordEdit::damagedMarks(), "That segment's word positions cannot be edited safely."},
        {"overlappingTurns", TranscriptWordEdit::overlappingTurns(),
         "These words belong to overlapping speaker turns, so they cannot be edited together here yet; edit words "
         "that belong to the same turns."},
        {"liveCorrected", TranscriptWordEdit::liveCorrected(),
         "Words corrected while the meeting was recording cannot be edited here yet."},
        {"olderFix", TranscriptWordEdit::olderFix(),
         "This segment has a word fix made by an earlier version of Murmel, which edits cannot work around yet. Its "
         "words were not changed."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), AurenError::Kind::invalidInput) << c.name;
        // what() returns a C string, so the characters are compared here and not the pointers.
        EXPECT_STREQ(c.error.what(), c.message) << c.name;
    }
}

TEST(TranscriptWordEditExtent, ShowsWordsWithTheirPunctuationAndWithoutWhiteSpace) {
    // "Hi, there." with Hi 0+2 and there 4+5.
    const TranscriptSegment hi = timed("Hi, there.", {word("Hi", 0, 2), word("there", 4, 5)});
    // Words past the text: the next word's offset cannot bound the span.
    const TranscriptSegment past = timed("ab", {word("a", 0, 1), word("b", 5, 1)});
    // A word of white space between two.
    const TranscriptSegment blank = timed("a   b", {word("a", 0, 1), word(" ", 1, 1), word("b", 4, 1)});
    // The quotes are units 2 and 6, "Yes" is 3 to 5 and "no" starts at 8. The first word reaches
    // back to the start of the text and on to unit 8, and trimming 0..<8 leaves 2..<7.
    const TranscriptSegment lead = timed("  \"Yes\" no", {word("Yes", 3, 3), word("no", 8, 2)});
    // A word's span runs to the offset of the next word, or to the end of the text, and is then
    // trimmed: "Hi" covers 0..<4, which trims to 0..<3 with its comma. The blank word covers 1..<4
    // and trims to the empty range 4..<4. When the next word lies past the text, as at offset 5 of
    // two units, the word's own end is used. Ranges that are empty, reversed or out of bounds give
    // 0..<0.
    const struct {
        const char* name;
        // A reference, so the segments above must outlive the table.
        const TranscriptSegment& segment;
        HalfOpenRange words;
        HalfOpenRange expected;
        std::optional<std::string> shown;
    } cases[] = {
        {"word 0 takes its comma", hi, {0, 1}, {0, 3}, "Hi,"},
        {"word 1 takes its full stop", hi, {1, 2}, {4, 10}, "there."},
        {"both words", hi, {0, 2}, {0, 10}, "Hi, there."},
        {"the first word takes the text before it, trimmed", lead, {0, 1}, {2, 7}, "\"Yes\""},
        {"a word of white space", blank, {1, 2}, {4, 4}, std::nullopt},
        {"a next word past the text: the word itself", past, {0, 1}, {0, 1}, "a"},
        {"a word past the text", past, {1, 2}, {0, 0}, std::nullopt},
        {"no words", hi, {1, 1}, {0, 0}, std::nullopt},
        {"a reversed range", hi, {2, 1}, {0, 0}, std::nullopt},
        {"a negative lower bound", hi, {-1, 1}, {0, 0}, std::nullopt},
        {"past the words", hi, {1, 3}, {0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto words = WordTiming::effectiveWords(c.segment);
        // The range is in UTF-16 units of the segment's text, and the word list passed in is the
        // effective one, which also covers untimed segments. Wherever this range is empty, the
        // shown text below is nullopt and not an empty string.
        EXPECT_EQ(TranscriptWordEdit::extent(c.words, words, UTF16::units(c.segment.text)), c.expected) << c.name;
        EXPECT_EQ(TranscriptWordEdit::shownText(c.segment, c.words.lowerBound, c.words.upperBound), c.shown)
            << c.name;
    }
}

TEST(TranscriptWordEditRestoringWords, PutsBackTheFixedOrTheRemovedFormAndKeepsTheRest) {
    TranscriptSegment plain = removedSegment();
    plain.speakerID = "P1";
    // This fix belongs to the removed form; the rows expect it back with that form and not with
    // the fixed one.
    plain.removed->fixes = std::vector{fix(0, 1, "ay", 1)};
    TranscriptSegment withFixed = plain;
    // The uneven spacing is deliberate input: "A" is unit 1 and "B." units 4 and 5, positions that
    // hold only if the text comes back unchanged.
    withFixed.removed->fixed = TranscriptSegmentWords{" A  B. ", {word("A", 1, 1), word("B.", 4, 2)}, std::nullopt};
    TranscriptSegment untimed = removedSegment();
    untimed.removed = TranscriptRemovedWords{"  one \n two  ", {}, std::nullopt, std::nullopt};
    TranscriptSegment blank = removedSegment();
    blank.removed = TranscriptRemovedWords{" ", {}, std::nullopt, std::nullopt};
    const TranscriptSegment notRemoved = testsupport::segment("S", 0, 1, "kept");
    // Restoring keeps the text exactly, spaces and line breaks included, while removedText gives
    // it cleaned: "  one \n two  " reads "one two". Asking for a fixed form that does not exist
    // falls back to the removed one.
    const struct {
        const char* name;
        const TranscriptSegment& segment;
        bool fixed;
        std::string text;
        std::optional<std::vector<TranscriptWordFix>> fixes;
        // Removed white space gives an empty string, while nullopt means that nothing was removed.
        std::optional<std::string> removedText;
    } cases[] = {
        {"the removed form", withFixed, false, "a b", std::vector{fix(0, 1, "ay", 1)}, "a b"},
        {"the fixed form", withFixed, true, " A  B. ", std::nullopt, "A B."},
        {"fixed asked for without a fixed form", plain, true, "a b", std::vector{fix(0, 1, "ay", 1)}, "a b"},
        {"untimed removed words", untimed, false, "  one \n two  ", std::nullopt, "one two"},
        {"removed white space", blank, false, " ", std::nullopt, ""},
        {"nothing removed", notRemoved, true, "kept", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const TranscriptSegment restored = TranscriptWordEdit::restoringWords(c.segment, c.fixed);
        EXPECT_EQ(restored.text, c.text) << c.name;
        EXPECT_EQ(restored.fixes, c.fixes) << c.name;
        EXPECT_FALSE(restored.removed.has_value()) << c.name;
        // Sets the four fields a restore may change back to their old values and compares the
        // whole segment, so a change to any other field fails the test.
        TranscriptSegment rest = restored;
        rest.text = c.segment.text, rest.words = c.segment.words, rest.fixes = c.segment.fixes;
        rest.removed = c.segment.removed;
        EXPECT_EQ(rest, c.segment) << c.name << ": id, times and speaker stay";
        EXPECT_EQ(TranscriptWordEdit::removedText(c.segment, c.fixed), c.removedText) << c.name;
    }
    // The table compares no words, so the fixed form's words and offsets are checked here.
    EXPECT_EQ(TranscriptWordEdit::restoringWords(withFixed, true).words,
              (std::vector{word("A", 1, 1), word("B.", 4, 2)}));
}

TEST(TranscriptWordEditTypedText, QuotesWhatWasTypedOnceAndCleaned) {
    // The note starts with a space and ends with a full stop so it can follow a sentence, and the
    // aside fits inside one. Runs of white space become one space, and blank input gives an empty
    // string, so the result can be appended without a check.
    const struct {
        const char* name;
        std::string typed;
        std::string note;
        std::string aside;
    } cases[] = {
        {"spaced words", "  two   words ", " What you typed: \u201Ctwo words\u201D.",
         " (what you typed: \u201Ctwo words\u201D)"},
        {"a line break", "a\nb", " What you typed: \u201Ca b\u201D.", " (what you typed: \u201Ca b\u201D)"},
        {"empty", "", "", ""},
        {"all blank", " \n\t ", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptWordEdit::typedNote(c.typed), c.note) << c.name;
        EXPECT_EQ(TranscriptWordEdit::typedAside(c.typed), c.aside) << c.name;
    }
    const struct {
        const char* name;
        std::string message;
        std::string typed;
        std::string expected;
    } messages[] = {
        {"appends the note", "Not saved.", " two  words", "Not saved. What you typed: \u201Ctwo words\u201D."},
        {"already quoted", "Could not use \u201Ctwo words\u201D.", "two   words", "Could not use \u201Ctwo words\u201D."},
        {"quoted without curly quotes", "Could not use two words.", "two words",
         "Could not use two words. What you typed: \u201Ctwo words\u201D."},
        {"nothing typed", "Not saved.", "  ", "Not saved."},
    };
    for (const auto& c : messages) EXPECT_EQ(TranscriptWordEdit::withTyped(c.message, c.typed), c.expected) << c.name;
}

TEST(TranscriptWordEditSoundFix, NeedsAWordRangeInsideAndAPlausibleHeardCount) {
    // The end is exclusive, so 0..<3 fits three words but 1..<3 does not fit two. The word count
    // belongs to the text the fix lies in, while heardWords is bounded by the heard text alone,
    // from 1 to its length: "ab" accepts 2 although it reads as one word. A missing count is
    // accepted.
    const struct {
        const char* name;
        TranscriptWordFix fix;
        std::int64_t wordCount;
        bool sound;
    } cases[] = {
        {"one word of one", fix(0, 1), 1, true},
        {"all of three", fix(0, 3), 3, true},
        {"past the words", fix(1, 3), 2, false},
        {"no words", fix(1, 1), 2, false},
        {"reversed", fix(2, 1), 3, false},
        {"negative first", fix(-1, 1), 3, false},
        {"heardWords 1 of 'ab'", fix(0, 1, "ab", 1), 1, true},
        {"heardWords 2 of 'ab'", fix(0, 1, "ab", 2), 1, true},
        {"heardWords 3 of 'ab'", fix(0, 1, "ab", 3), 1, false},
        {"heardWords 0", fix(0, 1, "ab", 0), 1, false},
        {"heardWords negative", fix(0, 1, "ab", -2), 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptWordEdit::isSound(c.fix, c.wordCount), c.sound) << c.name;
}

}  // namespace TranscriptWordEditStructureTests
}  // namespace auren
