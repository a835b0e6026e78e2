/*
 * Checks how a review edit rewrites, deletes and restores transcript words without touching the
 * transcripts passed in. Words are named by position in half-open ranges, and small builder
 * functions make segments whose text alone gives the words. The tests start with the mapping
 * between a corrected revision and the base it was fixed from, go on to writing an edit into that
 * base, reading back what was heard and removing a segment's words, and then run whole edit
 * requests. Editing, removing or restoring in a revision with fixedFrom set needs the base with
 * that id, and both come back as a new linked pair. Refusals are thrown as invalidInput errors,
 * while an edit request that changes nothing returns no result.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace TranscriptWordEditingTests {

using Kind = TranscriptWordFixKind;
using Bounds = std::optional<std::vector<std::int64_t>>;

// The range is half-open, so fix(1, 4, "q", ...) covers the current words 1, 2 and 3. heardWords
// is how many words the heard text counts as; leaving it out makes a fix without a recorded count,
// which some cases below depend on.
TranscriptWordFix fix(std::int64_t first, std::int64_t end, std::string heard, Kind kind,
                      std::optional<std::int64_t> heardWords = std::nullopt) {
    return TranscriptWordFix{first, end, std::move(heard), kind, heardWords, std::nullopt};
}

// Current and base text are split by the same call, so positions in the two lists can be compared.
std::vector<EffectiveWord> effective(const std::string& text) {
    return WordTiming::effectiveWords(testsupport::segment("S", 0, 10, text));
}

// Passes only if the call throws an AurenError of kind invalidInput with exactly this message, so
// rewording a message in the edit code breaks these tests. Other exception types are not caught
// and fail the test through GoogleTest. The checks are non-fatal, so a table goes on to its next
// case, and name tells which one failed.
void expectRefused(const std::function<void()>& call, const std::string& message, const std::string& name) {
    try {
        call();
        ADD_FAILURE() << name << ": not refused";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << name;
        EXPECT_EQ(error.message(), message) << name;
    }
}

// A kind can be built from a raw string, so a value such as "futureKind" can reach the edit code.
// It has to count as not editable, like a live correction.
TEST(TranscriptWordEditEditableKinds, AreTheFixesAReviewEditMayRewrite) {
    const struct {
        Kind kind;
        bool editable;
    } cases[] = {
        {Kind::correction, true},     {Kind::term, true},        {Kind::reviewRevert, true},
        {Kind::reviewEdit, true},     {Kind::liveCorrection, false}, {Kind{"futureKind"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptWordEdit::isEditable(c.kind), c.editable) << c.kind.rawValue;
    // The table cannot notice a further kind joining the set; the size check does.
    EXPECT_EQ(TranscriptWordEdit::editableKinds().size(), 4u);
}

// The result has one entry more than there are current words: entry i is the base position where
// current word i starts, and the last entry is the end of the base. -1 marks a position inside a
// fix, which has no counterpart in the base. For "a X Y Z b" over "a q b", with X Y Z fixed from
// "q", word 0 starts at 0, X at 1, Y and Z get -1, b starts at 2 and the end is 3.
TEST(TranscriptWordEditBaseBounds, MapEachCurrentWordToTheBaseWordItStandsOn) {
    const struct {
        const char* name;
        std::string current;
        std::string base;
        // A correction or term stands on as many base words as were heard: heardWords, or the
        // count of the heard text when that is absent. A review edit stands on as many base words
        // as it has current words, because the edit is written into the base too. That is why the
        // row with heard "p q r" and a count of 3 still steps from 1 to 2 over the single base
        // word "p".
        std::vector<TranscriptWordFix> fixes;
        // No value means the two word lists do not line up. One mismatch anywhere drops the whole
        // mapping: a differing word outside the fixes, a word left over on either side, a heard
        // text the base does not contain, or fixes that overlap or run past the last word.
        Bounds expected;
    } cases[] = {
        {"equal words without fixes", "a b c", "a b c", {}, std::vector<std::int64_t>{0, 1, 2, 3}},
        {"one word differs", "a b c", "a x c", {}, std::nullopt},
        {"a correction heard as two words", "A B C", "A x y C", {fix(1, 2, "x y", Kind::correction, 2)},
         std::vector<std::int64_t>{0, 1, 3, 4}},
        {"a term counted from its heard text", "A B C", "A x y C", {fix(1, 2, "x y", Kind::term)},
         std::vector<std::int64_t>{0, 1, 3, 4}},
        {"a three-word fix", "a X Y Z b", "a q b", {fix(1, 4, "q", Kind::correction, 1)},
         std::vector<std::int64_t>{0, 1, -1, -1, 2, 3}},
        {"a revert maps one to one", "a X Y b", "a p q b", {fix(1, 3, "p q", Kind::reviewRevert)},
         std::vector<std::int64_t>{0, 1, -1, 3, 4}},
        {"a review edit maps one to one", "a X b", "a p b", {fix(1, 2, "p q r", Kind::reviewEdit, 3)},
         std::vector<std::int64_t>{0, 1, 2, 3}},
        {"an unknown kind", "a X b", "a p b", {fix(1, 2, "p", Kind{"futureKind"}, 1)}, std::nullopt},
        {"a spare base word", "a b", "a b c", {}, std::nullopt},
        {"a base word missing", "a b c", "a b", {}, std::nullopt},
        {"a heard text not in the base", "A B C", "A x y C", {fix(1, 2, "x z", Kind::correction, 2)}, std::nullopt},
        {"overlapping fixes", "a X Y b", "a p q r b",
         {fix(1, 3, "p q", Kind::correction, 2), fix(2, 3, "r", Kind::correction, 1)}, std::nullopt},
        {"a fix past the words", "a X", "a p", {fix(1, 3, "p", Kind::correction, 1)}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptWordEdit::baseBounds(c.fixes, effective(c.current), effective(c.base),
                                                 UTF16::units(c.base)),
                  c.expected)
            << c.name;
    }
}

// The base heard "a q b c"; the current segment corrected "q" into the three
// words "X Y Z".
struct BaseFixture {
    Transcript base;
    // Mapped onto the base, the seven positions of this segment are 0, 1, -1, -1, 2, 3, 4. A span
    // can be written into the base only if both its ends have a real position here.
    TranscriptSegment current = testsupport::segment("S", 0, 6, "a X Y Z b c");
    // The time is handed to the edit instead of being read from a clock, so createdAt can be
    // compared exactly.
    Date now = dateFromUnixSeconds(1'760'000'000);

    BaseFixture() {
        base.id = "BASE";
        // "S" is second here while the current segment is passed on its own, so the base segment
        // has to be found by id and not by position.
        base.segments = {testsupport::segment("O", 0, 1, "other"), testsupport::segment("S", 0, 6, "a q b c")};
        current.fixes = std::vector{fix(1, 4, "q", Kind::correction, 1)};
    }
};

// The span 1..<5 covers "X Y Z b" in the current segment. Its ends map to base positions 1 and 3,
// so "Q b" replaces "q b" there. The new fix is recorded as 1..<3, in positions of the edited base
// and not of the current segment.
TEST(TranscriptWordEditEditingBase, WritesTheEditWhereTheWordsWereHeard) {
    const BaseFixture f;
    const Transcript before = f.base;
    const auto words = WordTiming::effectiveWords(f.current);
    const Transcript edited = TranscriptWordEdit::editingBase(
        f.base, f.current, words,
        {.span = HalfOpenRange{1, 5}, .meant = "Q b", .heard = "q b", .heardWords = 2, .now = f.now});
    EXPECT_EQ(f.base, before);
    EXPECT_EQ(edited.segments[1].text, "a Q b c");
    EXPECT_EQ(edited.segments[1].fixes, (std::vector{fix(1, 3, "q b", Kind::reviewEdit, 2)}));
    // Segments other than the edited one are carried over unchanged.
    EXPECT_EQ(edited.segments[0], f.base.segments[0]);
    EXPECT_NE(edited.id, f.base.id);
    EXPECT_TRUE(UUID::parse(edited.id).has_value());
    EXPECT_EQ(edited.createdAt, f.now);
    // The edited base holds heard words, so it is not itself fixed from another transcript; the
    // second half shows that a fixedFrom already set is dropped as well.
    EXPECT_EQ(edited.fixedFrom, std::nullopt);
    EXPECT_EQ(edited.liveCorrectedFrom, "BASE") << "a base without lineage is where live corrections started";

    Transcript corrected = f.base;
    corrected.fixedFrom = "OLDER";
    // A lineage already set is kept instead of being replaced by the base's own id, so it goes on
    // naming the first transcript through any number of edits.
    corrected.liveCorrectedFrom = "LIVE";
    // Word 4 of the current segment is "b", which is word 2 of the base, so the fix before it
    // shifts the place that is edited.
    const Transcript kept = TranscriptWordEdit::editingBase(
        corrected, f.current, words,
        {.span = HalfOpenRange{4, 5}, .meant = "B", .heard = "b", .heardWords = 1, .now = f.now});
    EXPECT_EQ(kept.segments[1].text, "a q B c");
    EXPECT_EQ(kept.fixedFrom, std::nullopt);
    EXPECT_EQ(kept.liveCorrectedFrom, "LIVE");
}

TEST(TranscriptWordEditEditingBase, RefusesWordsItCannotPlace) {
    // The table below holds references to these fixtures, so they have to outlive it.
    const BaseFixture fixture;
    const std::string unmatched = "These words cannot be matched to the transcript they were fixed from.";
    const std::string older =
        "This segment has a word fix made by an earlier version of Murmel, which edits cannot work around yet. Its "
        "words were not changed.";
    BaseFixture noSegment;
    noSegment.base.segments.pop_back();
    // A term without heardWords changes which message is given when the words cannot be placed:
    // the same missing segment is then blamed on the older fix. A missing count is no reason to
    // refuse by itself, as the mapping test counts such a term from its heard text.
    BaseFixture olderNoSegment = noSegment;
    (*olderNoSegment.current.fixes)[0] = fix(1, 4, "q", Kind::term);
    BaseFixture differing;
    // Only the last word differs, yet an edit of word 0 is refused, because the whole segment has
    // to map before a part of it can be placed.
    differing.base.segments[1].text = "a q b x";
    const struct {
        const char* name;
        const BaseFixture& f;
        // Against the positions 0, 1, -1, -1, 2, 3, 4, the spans 0..<2 and 2..<5 each have an end
        // at index 2, which is -1, and 5..<7 reaches past the last index, 6.
        HalfOpenRange span;
        std::string message;
    } cases[] = {
        {"the span ends inside a fix", fixture, {0, 2}, unmatched},
        {"the span starts inside a fix", fixture, {2, 5}, unmatched},
        {"no base segment", noSegment, {0, 1}, unmatched},
        {"no base segment, a term without heard words", olderNoSegment, {0, 1}, older},
        {"the words differ", differing, {0, 1}, unmatched},
        {"past the words", fixture, {5, 7}, unmatched},
    };
    for (const auto& c : cases) {
        const Transcript before = c.f.base;
        expectRefused(
            [&] {
                TranscriptWordEdit::editingBase(
                    c.f.base, c.f.current, WordTiming::effectiveWords(c.f.current),
                    {.span = c.span, .meant = "x", .heard = "y", .heardWords = 1, .now = c.f.now});
            },
            c.message, c.name);
        EXPECT_EQ(c.f.base, before) << c.name;
    }
}


// fixedFrom is what makes a transcript a fixed revision in these tests. Leave it out for one that
// stands alone and needs no base.
Transcript transcriptOf(std::string id, std::vector<TranscriptSegment> segments,
                        std::optional<std::string> fixedFrom = std::nullopt) {
    Transcript made;
    made.id = std::move(id);
    made.segments = std::move(segments);
    made.fixedFrom = std::move(fixedFrom);
    return made;
}

// Takes the segment by value, so the one passed in keeps its own fixes.
TranscriptSegment withFixes(TranscriptSegment segment, std::vector<TranscriptWordFix> fixes) {
    segment.fixes = std::move(fixes);
    return segment;
}

// The span is read piece by piece. Words outside fixes and reverted words give their current text,
// and other fixes give what they record as heard. When the transcript's fixedFrom names the base
// passed in, the text is cut from the base instead.
TEST(TranscriptWordEditHeardText, TakesEachStretchFromItsFixTheBaseOrTheText) {
    // The comma after "q" is in the base but not in the fix's heard text "p q". It shows where the
    // result came from: "a p q, c" was cut from the base, "a p q c" was put together from the
    // record.
    const Transcript base = transcriptOf("B", {testsupport::segment("S", 0, 4, "a p q, c")});
    const TranscriptSegment corrected =
        withFixes(testsupport::segment("S", 0, 3, "a X c"), {fix(1, 2, "p q", Kind::correction, 2)});
    // Two timed words side by side without a space: "a" at offset 0 and "b" at offset 1, each one
    // long. Pieces are joined by what stands between them in the current text, which is nothing
    // here, so the result is "ac" and not "a c".
    TranscriptSegment touching = testsupport::trackSegment(std::nullopt, 0, 2, "ab",
                                                           {TimedWord{"a", 0, 1, 0, 1, {}}, TimedWord{"b", 1, 2, 1, 1, {}}});
    touching.id = "S";
    touching.fixes = std::vector{fix(1, 2, "c", Kind::reviewEdit)};
    const struct {
        const char* name;
        TranscriptSegment segment;
        HalfOpenRange span;
        std::optional<std::string> fixedFrom;
        std::optional<Transcript> base;
        // Text and word count go together. The count covers heard words, so "a X c" with X heard
        // as "p q" gives 4, although the span holds 3 current words.
        TranscriptWordEdit::HeardText expected;
    } cases[] = {
        {"no fixes: the current text", testsupport::segment("S", 0, 3, "a  b c"), {0, 3}, std::nullopt, std::nullopt,
         {"a  b c", 3}},
        {"a correction placed in the base", corrected, {0, 3}, "B", base, {"a p q, c", 4}},
        {"the same without the base: its record", corrected, {0, 3}, "B", std::nullopt, {"a p q c", 4}},
        {"a base that is not the one fixed from", corrected, {0, 3}, "OTHER", base, {"a p q c", 4}},
        {"a term counted from its heard text",
         withFixes(testsupport::segment("S", 0, 3, "a X c"), {fix(1, 2, "p q", Kind::term)}), {1, 2}, std::nullopt,
         std::nullopt, {"p q", 2}},
        {"a revert: the current text",
         withFixes(testsupport::segment("S", 0, 3, "a X c"), {fix(1, 2, "zzz", Kind::reviewRevert)}), {0, 3},
         std::nullopt, std::nullopt, {"a X c", 3}},
        {"a line break between pieces stays",
         withFixes(testsupport::segment("S", 0, 2, "a\nb"), {fix(1, 2, "B", Kind::reviewEdit)}), {0, 2},
         std::nullopt, std::nullopt, {"a\nB", 2}},
        {"pieces that touch get no separator", touching, {0, 2}, std::nullopt, std::nullopt, {"ac", 2}},
    };
    for (const auto& c : cases) {
        const Transcript current = transcriptOf("C", {c.segment}, c.fixedFrom);
        EXPECT_EQ(TranscriptWordEdit::heardText(c.segment, c.span, current, c.base), c.expected) << c.name;
    }
    // A record that cannot be true is refused instead of being used: a heard text of blanks has no
    // word in it, and "ab" with its two units cannot hold three words. An empty span gets the same
    // message.
    const std::string damaged = "That segment's word positions cannot be edited safely.";
    const struct {
        const char* name;
        TranscriptSegment segment;
        HalfOpenRange span;
    } refused[] = {
        {"a review edit with blank heard text",
         withFixes(testsupport::segment("S", 0, 3, "a X c"), {fix(1, 2, "  ", Kind::reviewEdit)}), {0, 3}},
        {"a review edit with more heard words than units",
         withFixes(testsupport::segment("S", 0, 3, "a X c"), {fix(1, 2, "ab", Kind::reviewEdit, 3)}), {1, 2}},
        {"no words", testsupport::segment("S", 0, 3, "a b"), {1, 1}},
    };
    for (const auto& c : refused) {
        const Transcript current = transcriptOf("C", {c.segment});
        expectRefused([&] { TranscriptWordEdit::heardText(c.segment, c.span, current, std::nullopt); }, damaged,
                      c.name);
    }
}

TEST(TranscriptWordEditRemovingSegment, KeepsTheWordsToRestoreInAThirdRevision) {
    const Date now = dateFromUnixSeconds(1'760'000'000);
    TranscriptSegment segment = testsupport::trackSegment(
        std::nullopt, 0, 2, "hello there", {TimedWord{"hello", 0, 1, 0, 5, {}}, TimedWord{"there", 1, 2, 6, 5, {}}});
    segment.id = "S";
    // The earlier edit is there to show that a segment's fixes survive removal and come back with
    // its words.
    segment.fixes = std::vector{fix(0, 1, "hallo", Kind::reviewEdit)};
    const Transcript current = transcriptOf("C", {segment});
    const Transcript before = current;
    const auto removed = TranscriptWordEdit::removingSegment(0, current, std::nullopt, now);
    EXPECT_EQ(current, before);
    const TranscriptSegment& gone = removed.transcript.segments[0];
    EXPECT_EQ(gone.text, "");
    EXPECT_TRUE(gone.words.empty());
    EXPECT_FALSE(gone.fixes.has_value());
    // The text, timed words and fixes move into the record as they were. The last member stays
    // empty because this transcript has no base, so there is no second, fixed form to keep.
    EXPECT_EQ(gone.removed, (TranscriptRemovedWords{segment.text, segment.words, segment.fixes, std::nullopt}));
    EXPECT_FALSE(TranscriptWordEdit::isDamaged(gone));
    // "C" had no lineage of its own, so it becomes the transcript that live corrections started
    // from.
    EXPECT_EQ(removed.transcript.liveCorrectedFrom, "C");
    EXPECT_NE(removed.transcript.id, "C");
    EXPECT_EQ(removed.transcript.createdAt, now);
    EXPECT_FALSE(removed.base.has_value());
    // For a removal, heard is the text as it stood, "hello there", and not the "hallo" recorded by
    // the earlier edit.
    EXPECT_EQ(removed.heard, "hello there");
    EXPECT_EQ(removed.meant, "");
    EXPECT_EQ(removed.shown, "hello there");
    EXPECT_TRUE(removed.deletion);
    EXPECT_TRUE(removed.holdsDeleted);
    // The move pairs the old word range with the new one: two words become none, 0..<2 to 0..<0.
    // Restoring gives the same pair reversed.
    EXPECT_EQ(removed.move, (ReviewWordMove{"S", {0, 2}, {0, 0}}));
    EXPECT_EQ(removed.labelsMove, removed.move);

    // Restoring starts from the revision that holds the record and makes a further one. The
    // segment equals the original, but the transcript id is new and does not go back to "C".
    const auto restored = TranscriptWordEdit::restoringRemoved(0, removed.transcript, std::nullopt, now);
    EXPECT_EQ(restored.transcript.segments[0], segment);
    EXPECT_NE(restored.transcript.id, removed.transcript.id);
    EXPECT_NE(restored.transcript.id, "C");
    EXPECT_EQ(restored.transcript.liveCorrectedFrom, "C");
    EXPECT_EQ(restored.heard, "");
    EXPECT_EQ(restored.meant, "hello there");
    EXPECT_FALSE(restored.deletion);
    EXPECT_EQ(restored.move, (ReviewWordMove{"S", {0, 0}, {0, 2}}));
    EXPECT_EQ(restored.labelsMove, restored.move);
}

// The base heard "teh cat"; the current fixed "teh" to "the".
struct FixedPair {
    Transcript base = transcriptOf("B", {testsupport::segment("S", 0, 2, "teh cat")});
    // The words outside the fix match the base, and the fix covers word 0 only, so the positions
    // of both revisions map one to one.
    Transcript current =
        transcriptOf("C", {withFixes(testsupport::segment("S", 0, 2, "the cat"), {fix(0, 1, "teh", Kind::correction, 1)})},
                     "B");
    Date now = dateFromUnixSeconds(1'760'000'000);
};

TEST(TranscriptWordEditRemovingSegment, InAFixedRevisionRemovesAndRestoresTheBaseAlongside) {
    const FixedPair f;
    const auto removed = TranscriptWordEdit::removingSegment(0, f.current, f.base, f.now);
    ASSERT_TRUE(removed.base.has_value());
    // The record has the heard form in its main members and the fixed form, with its fixes, in the
    // last one. Both revisions store this same record, so either holds what is needed to bring
    // back both forms.
    const TranscriptRemovedWords record{"teh cat", {}, std::nullopt,
                                        TranscriptSegmentWords{"the cat", {}, f.current.segments[0].fixes}};
    EXPECT_EQ(removed.transcript.segments[0].removed, record);
    EXPECT_EQ(removed.base->segments[0].removed, record);
    EXPECT_EQ(removed.base->segments[0].text, "");
    // The new revision has to point at the new base. If it kept "B", the next edit would be handed
    // a base whose id does not match and would be refused.
    EXPECT_EQ(removed.transcript.fixedFrom, removed.base->id);
    EXPECT_EQ(removed.base->fixedFrom, std::nullopt);
    EXPECT_EQ(removed.base->liveCorrectedFrom, "B");
    // In a linked pair the lineage comes from the base, so both name "B"; the fixed revision's own
    // id "C" is not used.
    EXPECT_EQ(removed.transcript.liveCorrectedFrom, "B");

    const auto restored = TranscriptWordEdit::restoringRemoved(0, removed.transcript, removed.base, f.now);
    ASSERT_TRUE(restored.base.has_value());
    EXPECT_EQ(restored.transcript.segments[0], f.current.segments[0]) << "the fixed words";
    EXPECT_EQ(restored.base->segments[0], f.base.segments[0]) << "the heard words";
    EXPECT_EQ(restored.transcript.fixedFrom, restored.base->id);

    Transcript stale = removed.transcript;
    // The fixed form is checked against the heard words before it is used. "dog" lies outside the
    // fix at 0..<1 and differs from the heard "cat", so the fixed form is dropped together with
    // its fixes.
    stale.segments[0].removed->fixed->text = "the dog";
    const auto heard = TranscriptWordEdit::restoringRemoved(0, stale, removed.base, f.now);
    EXPECT_EQ(heard.transcript.segments[0].text, "teh cat") << "the fixed form no longer matches: the heard one";
    EXPECT_FALSE(heard.transcript.segments[0].fixes.has_value());
}

TEST(TranscriptWordEditRemovingSegment, RefusesWhatItCannotRemoveOrRestore) {
    const FixedPair f;
    const Date now = f.now;
    const auto removedPair = TranscriptWordEdit::removingSegment(0, f.current, f.base, now);
    const auto alone = [](std::vector<TranscriptWordFix> fixes) {
        return transcriptOf("C", {withFixes(testsupport::segment("S", 0, 2, "a b"), std::move(fixes))});
    };
    Transcript emptyRecord = transcriptOf("C", {testsupport::segment("S", 0, 2, "")});
    // The record is present but holds no text, so there is nothing to bring back.
    emptyRecord.segments[0].removed = TranscriptRemovedWords{};
    // Keeps the id of the removed base, so the link between the two still holds and the segment's
    // state is the reason for the refusal.
    Transcript baseNotRemoved = removedPair.base.value();
    baseNotRemoved.segments[0] = f.base.segments[0];
    Transcript baseWithoutSegment = f.base;
    baseWithoutSegment.segments[0].id = "OTHER";
    const struct {
        const char* name;
        bool restoring;
        Transcript current;
        std::optional<Transcript> base;
        // Where several reasons apply, the message is fixed as well: a live correction is named
        // ahead of an unknown kind, even when the unknown kind comes first in the list.
        std::string message;
    } cases[] = {
        {"a live correction", false, alone({fix(0, 1, "x", Kind::liveCorrection, 1)}), std::nullopt,
         "Words corrected while the meeting was recording cannot be edited here yet."},
        {"a live correction beside an unknown kind", false,
         alone({fix(0, 1, "x", Kind{"futureKind"}, 1), fix(1, 2, "y", Kind::liveCorrection, 1)}), std::nullopt,
         "Words corrected while the meeting was recording cannot be edited here yet."},
        {"an unknown kind", false, alone({fix(0, 1, "x", Kind{"futureKind"}, 1)}), std::nullopt,
         "These words were changed by a newer Murmel and cannot be edited here."},
        {"removing without the base", false, f.current, std::nullopt,
         "The transcript the words were fixed from cannot be read."},
        {"removing with another base", false, f.current, transcriptOf("X", f.base.segments),
         "The transcript the words were fixed from cannot be read."},
        {"removing without a base segment", false, f.current, transcriptOf("B", baseWithoutSegment.segments),
         "These words cannot be matched to the transcript they were fixed from."},
        {"restoring words that are not removed", true, f.current, f.base,
         "Those words are no longer deleted; reload and try again."},
        {"restoring a record without words", true, emptyRecord, std::nullopt,
         "That segment's word positions cannot be edited safely."},
        {"restoring without the base", true, removedPair.transcript, std::nullopt,
         "The transcript the words were fixed from cannot be read."},
        {"restoring when the base segment is not removed", true, removedPair.transcript, baseNotRemoved,
         "These words cannot be matched to the transcript they were fixed from, so they cannot be restored."},
    };
    for (const auto& c : cases) {
        const Transcript before = c.current;
        expectRefused(
            [&] {
                if (c.restoring) {
                    TranscriptWordEdit::restoringRemoved(0, c.current, c.base, now);
                } else {
                    TranscriptWordEdit::removingSegment(0, c.current, c.base, now);
                }
            },
            c.message, c.name);
        EXPECT_EQ(c.current, before) << c.name;
    }
}


using Request = TranscriptWordEdit::Request;

const Date editTime = dateFromUnixSeconds(1'770'000'000);

// "a b c" without timed words, in a transcript not fixed from another.
Transcript abc(std::vector<TranscriptWordFix> fixes = {}) {
    TranscriptSegment segment = testsupport::segment("S", 0, 3, "a b c");
    // An empty list leaves fixes unset. An unset optional and one holding an empty vector are not
    // equal, so filling it in would break comparisons of whole segments.
    if (!fixes.empty()) segment.fixes = std::move(fixes);
    return transcriptOf("C", {segment});
}

// The request comes after the transcript here, the reverse of the function it calls. The default
// editable filter holds no word back; a test that needs hidden words passes its own.
std::optional<TranscriptWordEdit::Result> edit(const Transcript& transcript, Request request,
                                               const std::optional<Transcript>& base = std::nullopt,
                                               const TranscriptWordEdit::EditableWord& editable = {}) {
    return TranscriptWordEdit::editing(request, transcript, base, editable, editTime);
}

TEST(TranscriptWordEditEditing, ReplacesOneWordAndSaysWhatWasHeard) {
    const Transcript transcript = abc();
    const Transcript before = transcript;
    const auto result = edit(transcript, Request{"S", 1, 2, "x"});
    EXPECT_EQ(transcript, before);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->transcript.segments[0].text, "a x c");
    // The edit is kept as a fix: the new word is in the text, and the fix remembers "b" and its
    // count of one.
    EXPECT_EQ(result->transcript.segments[0].fixes, (std::vector{fix(1, 2, "b", Kind::reviewEdit, 1)}));
    EXPECT_EQ(result->move, (ReviewWordMove{"S", {1, 2}, {1, 2}}));
    EXPECT_EQ(result->labelsMove, result->move);
    EXPECT_EQ(result->heard, "b");
    EXPECT_EQ(result->shown, "b");
    EXPECT_EQ(result->meant, "x");
    EXPECT_EQ(result->before, "a");
    EXPECT_EQ(result->after, "c");
    EXPECT_FALSE(result->deletion);
    EXPECT_FALSE(result->holdsDeleted);
    EXPECT_FALSE(result->base.has_value());
    EXPECT_NE(result->transcript.id, "C");
    EXPECT_EQ(result->transcript.createdAt, editTime);
    EXPECT_EQ(result->transcript.liveCorrectedFrom, "C");

    // Unless the text is verbatim, runs of white space count as one space and the ends are
    // trimmed, so "  b \n c " equals "b c" and gives no result.
    const struct {
        const char* name;
        Request request;
    } unchanged[] = {
        {"the same text", {"S", 1, 2, "b"}},
        {"the same words spaced otherwise", {"S", 1, 3, "  b \n c "}},
    };
    for (const auto& c : unchanged) EXPECT_FALSE(edit(transcript, c.request).has_value()) << c.name;

    Transcript corrected = transcript;
    corrected.liveCorrectedFrom = "LIVE";
    EXPECT_EQ(edit(corrected, Request{"S", 1, 2, "x"}, abc())->transcript.liveCorrectedFrom, "LIVE")
        << "kept, and a base passed without fixedFrom is not used";
    EXPECT_FALSE(edit(corrected, Request{"S", 1, 2, "x"}, abc())->base.has_value());
}

// Verbatim keeps the white space typed between words but still trims the ends: " x\ny " goes in as
// "x\ny". The meant text has single spaces in both cases.
TEST(TranscriptWordEditEditing, VerbatimKeepsTheTypedLineBreak) {
    const struct {
        const char* name;
        bool verbatim;
        std::string text;
    } cases[] = {
        {"verbatim", true, "a x\ny c"},
        {"cleaned", false, "a x y c"},
    };
    for (const auto& c : cases) {
        const auto result = edit(abc(), Request{"S", 1, 2, " x\ny ", c.verbatim});
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->transcript.segments[0].text, c.text) << c.name;
        EXPECT_EQ(result->meant, "x y") << c.name;
    }
}

// Blank text asks for a deletion, which is carried out as an edit that takes in a neighbouring
// word. Deleting "b" from "a b c" becomes "b c" to "c", so there is still a word for the fix to
// stand on. The word after is preferred; the word before is used when the one after was corrected
// live.
TEST(TranscriptWordEditEditing, DeletesWordsWithANeighbourOfTheSameTurn) {
    const struct {
        const char* name;
        std::vector<TranscriptWordFix> fixes;
        std::string text;
        std::string heard;
        std::string meant;
        // labelsMove covers the whole rewritten stretch with the neighbour, 1..<3 to 1..<2, while
        // move covers just the deleted word, 1..<2 to 1..<1. before and after are the words around
        // the stretch, so there is none after it when it reaches the end of the segment.
        ReviewWordMove labelsMove;
        ReviewWordMove move;
        std::optional<std::string> before;
        std::optional<std::string> after;
    } cases[] = {
        {"with the word after", {}, "a c", "b c", "c", {"S", {1, 3}, {1, 2}}, {"S", {1, 2}, {1, 1}}, "a",
         std::nullopt},
        {"with the word before when the next was corrected live", {fix(2, 3, "see", Kind::liveCorrection)}, "a c",
         "a b", "a", {"S", {0, 2}, {0, 1}}, {"S", {1, 2}, {1, 1}}, std::nullopt, "c"},
    };
    for (const auto& c : cases) {
        const auto result = edit(abc(c.fixes), Request{"S", 1, 2, "  "});
        ASSERT_TRUE(result.has_value()) << c.name;
        EXPECT_EQ(result->transcript.segments[0].text, c.text) << c.name;
        EXPECT_EQ(result->heard, c.heard) << c.name;
        EXPECT_EQ(result->shown, c.heard) << c.name;
        EXPECT_EQ(result->meant, c.meant) << c.name;
        EXPECT_EQ(result->labelsMove, c.labelsMove) << c.name;
        EXPECT_EQ(result->move, c.move) << c.name;
        EXPECT_EQ(result->before, c.before) << c.name;
        EXPECT_EQ(result->after, c.after) << c.name;
        EXPECT_TRUE(result->deletion) << c.name;
        EXPECT_TRUE(result->holdsDeleted) << c.name;
    }
    const auto all = edit(abc(), Request{"S", 0, 3, ""});
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->transcript.segments[0].text, "");
    EXPECT_TRUE(all->transcript.segments[0].removed.has_value()) << "every word: the segment's words are removed";
    // Restoring goes through the same call as other edits and needs only the segment's id.
    const auto back = edit(all->transcript, Request::restoring("S"));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->transcript.segments[0], abc().segments[0]);
}

// A fix has one heard text for all its words, so editing part of it takes in the whole. Editing Y
// alone turns the fix over X Y Z into a review edit over 1..<4 that still remembers "q".
// labelsMove covers the three words, move just the one that was typed.
TEST(TranscriptWordEditEditing, RewritesAWholeFixWhenOneOfItsWordsIsEdited) {
    TranscriptSegment segment = testsupport::segment("S", 0, 5, "a X Y Z b");
    segment.fixes = std::vector{fix(1, 4, "q", Kind::correction, 1)};
    const auto result = edit(transcriptOf("C", {segment}), Request{"S", 2, 3, "W"});
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->transcript.segments[0].text, "a X W Z b");
    EXPECT_EQ(result->transcript.segments[0].fixes, (std::vector{fix(1, 4, "q", Kind::reviewEdit, 1)}));
    EXPECT_EQ(result->labelsMove, (ReviewWordMove{"S", {1, 4}, {1, 4}}));
    EXPECT_EQ(result->move, (ReviewWordMove{"S", {2, 3}, {2, 3}}));
    EXPECT_EQ(result->heard, "q");
    EXPECT_EQ(result->shown, "X Y Z");
}

// The edit is written into both revisions. The current text becomes "the dog" and the base "teh
// dog", so the correction of "teh" stays in place and the two still line up for a later edit.
TEST(TranscriptWordEditEditing, EditsTheBaseAlongsideAFixedRevision) {
    const FixedPair f;
    const auto result = edit(f.current, Request{"S", 1, 2, "dog"}, f.base);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->base.has_value());
    EXPECT_EQ(result->base->segments[0].text, "teh dog");
    EXPECT_EQ(result->base->segments[0].fixes, (std::vector{fix(1, 2, "cat", Kind::reviewEdit, 1)}));
    EXPECT_EQ(result->base->fixedFrom, std::nullopt);
    EXPECT_NE(result->base->id, "B");
    EXPECT_EQ(result->transcript.fixedFrom, result->base->id);
    EXPECT_EQ(result->transcript.segments[0].text, "the dog");
    EXPECT_EQ(result->heard, "cat");

    const auto overFix = edit(f.current, Request{"S", 0, 1, "a"}, f.base);
    ASSERT_TRUE(overFix.has_value());
    EXPECT_EQ(overFix->heard, "teh") << "the heard word of the base, behind the correction";
    // Editing a corrected word replaces the heard word in the base too; "teh" then lives on in the
    // edit's record and not in the base text.
    EXPECT_EQ(overFix->base->segments[0].text, "a cat");
}

TEST(TranscriptWordEditEditing, RefusesRequestsThatDoNotFitAndChangesNothing) {
    const std::string noLonger = "Those words are no longer in the transcript; reload and try again.";
    const std::string oneTurn =
        "Only words shown in one turn can be edited together; some of these are hidden (echo) or in another turn.";
    const std::string deleteAlone =
        "These words can be deleted only with a word beside them in the same turn, or with every word of their "
        "segment; change them instead.";
    const std::string live = "Words corrected while the meeting was recording cannot be edited here yet.";
    // Stands for a caller that hides word 1 or shows it in another turn. Such a word cannot be
    // edited, nor can it be the neighbour a deletion needs.
    const auto notWord1 = [](std::int64_t p) { return p != 1; };
    const FixedPair f;
    const struct {
        const char* name;
        Transcript transcript;
        Request request;
        std::optional<Transcript> base;
        TranscriptWordEdit::EditableWord editable;
        // With no usable neighbour the reason decides the message: neighbours corrected live give
        // the live message, a neighbour held back gives the one about deleting. In the damaged
        // case the timed word starts at offset 1 with length 2, which ends at 3 in a text of
        // length 2.
        std::string message;
    } cases[] = {
        {"first equal to end", abc(), {"S", 1, 1, "x"}, std::nullopt, {}, noLonger},
        {"end past the words", abc(), {"S", 2, 4, "x"}, std::nullopt, {}, noLonger},
        {"an unknown segment", abc(), {"Z", 0, 1, "x"}, std::nullopt, {}, noLonger},
        {"a word the caller holds back", abc(), {"S", 0, 2, "x"}, std::nullopt, notWord1, oneTurn},
        {"the last word, the one before in another turn", abc(), {"S", 2, 3, ""}, std::nullopt, notWord1,
         deleteAlone},
        {"both neighbours corrected live",
         abc({fix(0, 1, "ay", Kind::liveCorrection), fix(2, 3, "see", Kind::liveCorrection)}), {"S", 1, 2, ""},
         std::nullopt, {}, live},
        {"a live-corrected word", abc({fix(1, 2, "bee", Kind::liveCorrection)}), {"S", 1, 2, "x"}, std::nullopt, {},
         live},
        {"a fix of a newer kind", abc({fix(1, 2, "bee", Kind{"futureKind"}, 1)}), {"S", 1, 2, "x"}, std::nullopt, {},
         "These words were changed by a newer Murmel and cannot be edited here."},
        {"fixedFrom without its base", f.current, {"S", 1, 2, "dog"}, std::nullopt, {},
         "The transcript the words were fixed from cannot be read."},
        {"damaged positions", transcriptOf("C", {testsupport::trackSegment(std::nullopt, 0, 1, "ab",
                                                                           {TimedWord{"ab", 0, 1, 1, 2, {}}}, "S")}),
         {"S", 0, 1, "x"}, std::nullopt, {}, "That segment's word positions cannot be edited safely."},
    };
    for (const auto& c : cases) {
        const Transcript before = c.transcript;
        const std::optional<Transcript> baseBefore = c.base;
        expectRefused([&] { edit(c.transcript, c.request, c.base, c.editable); }, c.message, c.name);
        EXPECT_EQ(c.transcript, before) << c.name;
        EXPECT_EQ(c.base, baseBefore) << c.name;
    }
}


TEST(TranscriptWordEditEditing, GivesTheHeardRevisionTheNewTimedWords) {
    // Gives word n the time from n to n + 1, with its offset in the text passed in. The length
    // counts bytes, which equals the number of characters only while the words are plain ASCII.
    const auto timed = [](std::vector<std::pair<std::string, std::int64_t>> words) {
        std::vector<TimedWord> made;
        for (const auto& [text, offset] : words) {
            const double at = static_cast<double>(made.size());
            made.push_back(TimedWord{text, at, at + 1, offset, static_cast<std::int64_t>(text.size()), {}});
        }
        return made;
    };
    FixedPair f;
    // "teh" and "the" are equally long, so "cat" starts at offset 4 in both revisions.
    f.base.segments[0].words = timed({{"teh", 0}, {"cat", 4}});
    f.current.segments[0].words = timed({{"the", 0}, {"cat", 4}});
    const auto result = edit(f.current, Request{"S", 1, 2, "dog"}, f.base);
    ASSERT_TRUE(result.has_value());
    // "teh" keeps its own entry, and "dog" takes over the time of "cat", 1 to 2, at offset 4. The
    // correction's "the" must not reach the base.
    const std::vector<TimedWord> expected{TimedWord{"teh", 0, 1, 0, 3, {}}, TimedWord{"dog", 1, 2, 4, 3, {}}};
    EXPECT_EQ(result->transcript.segments[0].words[1], expected[1]);
    EXPECT_EQ(result->base->segments[0].words, expected) << "the edited word with its times, in the base's text";
}

// In verbatim mode the inner spacing is part of the text, so "b  c" differs from "b c". The ends
// are trimmed before comparing, so " b c " is still no change.
TEST(TranscriptWordEditEditing, VerbatimComparesTheSpacingExactly) {
    const auto result = edit(abc(), Request{"S", 1, 3, "b  c", true});
    ASSERT_TRUE(result.has_value()) << "a changed spacing is an edit when typed verbatim";
    EXPECT_EQ(result->transcript.segments[0].text, "a b  c");
    EXPECT_FALSE(edit(abc(), Request{"S", 1, 3, " b c ", true}).has_value());
}

// The fix has two current and two heard words, but its inside still has no base position: the
// positions are 0, 1, 2, 3, -1, 5, 6. The span 2..<4 ends at index 4 and is refused, even though
// equal counts might suggest a word by word match.
TEST(TranscriptWordEditEditingBase, RefusesAnEditThatEndsInsideAFix) {
    TranscriptSegment current = testsupport::segment("S", 0, 6, "a b c X Y f");
    current.fixes = std::vector{fix(3, 5, "d e", Kind::correction, 2)};
    const Transcript base = transcriptOf("B", {testsupport::segment("S", 0, 6, "a b c d e f")});
    expectRefused(
        [&] {
            TranscriptWordEdit::editingBase(
                base, current, WordTiming::effectiveWords(current),
                {.span = HalfOpenRange{2, 4}, .meant = "x", .heard = "c X", .heardWords = 2, .now = editTime});
        },
        "These words cannot be matched to the transcript they were fixed from.", "2..<4 over a fix 3..<5");
}

}  // namespace TranscriptWordEditingTests
}  // namespace auren
