/*
 * Checks word edits made on a transcript whose words were already changed by fixes. baseBounds
 * maps word positions of the current segment to those of the base it was fixed from, and
 * editingBase uses such positions to write an edit into a copy of the base. Where the two texts
 * cannot be lined up, the first gives no value and the second refuses.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/UTF16.hpp"
#include "AurenMeeting/PostProcessing/TranscriptWordEdit.hpp"
#include "AurenSpeakers/Words/WordTiming.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace TranscriptWordEditingTests {

using Kind = TranscriptWordFixKind;
using Bounds = std::optional<std::vector<std::int64_t>>;

// Words first to end, with end not included, count in the segment that carries the fix. heardWords
// is how many words the heard text had; left out, it stands for a fix that did not record it.
TranscriptWordFix fix(std::int64_t first, std::int64_t end, std::string heard, Kind kind,
                      std::optional<std::int64_t> heardWords = std::nullopt) {
    return TranscriptWordFix{first, end, std::move(heard), kind, heardWords, std::nullopt};
}

std::vector<EffectiveWord> effective(const std::string& text) {
    return WordTiming::effectiveWords(testsupport::segment("S", 0, 10, text));
}

// An exception of another type is not caught here and fails the test through the framework.
void expectRefused(const std::function<void()>& call, const std::string& message, const std::string& name) {
    try {
        call();
        ADD_FAILURE() << name << ": not refused";
    } catch (const AurenError& error) {
        EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << name;
        EXPECT_EQ(error.message(), message) << name;
    }
}

TEST(TranscriptWordEditEditableKinds, AreTheFixesAReviewEditMayRewrite) {
    const struct {
        Kind kind;
        bool editable;
    } cases[] = {
        {Kind::correction, true},     {Kind::term, true},        {Kind::reviewRevert, true},
        {Kind::reviewEdit, true},     {Kind::liveCorrection, false}, {Kind{"futureKind"}, false},
    };
    // The kind is an open string, so a value this code does not know can turn up in stored fixes.
    // It must count as not editable.
    for (const auto& c : cases) EXPECT_EQ(TranscriptWordEdit::isEditable(c.kind), c.editable) << c.kind.rawValue;
    // Guards against a fifth kind slipping into the set without a case above.
    EXPECT_EQ(TranscriptWordEdit::editableKinds().size(), 4u);
}

TEST(TranscriptWordEditBaseBounds, MapEachCurrentWordToTheBaseWordItStandsOn) {
    const struct {
        const char* name;
        std::string current;
        std::string base;
        std::vector<TranscriptWordFix> fixes;
        // One entry more than there are current words: entry i is the base word where current word
        // i starts, and the last is the base's word count. -1 marks a position inside a fix, which
        // has no place in the base. No value means the texts do not line up.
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
    // Reverts and review edits stand on as many base words as they cover, whatever was heard: the
    // review edit case records three heard words, yet its one word X maps to the one word p.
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
    TranscriptSegment current = testsupport::segment("S", 0, 6, "a X Y Z b c");
    Date now = dateFromUnixSeconds(1'760'000'000);

    // Segment "S" sits second in the base, so an edit that went by position instead of ID would
    // hit "other".
    BaseFixture() {
        base.id = "BASE";
        base.segments = {testsupport::segment("O", 0, 1, "other"), testsupport::segment("S", 0, 6, "a q b c")};
        current.fixes = std::vector{fix(1, 4, "q", Kind::correction, 1)};
    }
};

TEST(TranscriptWordEditEditingBase, WritesTheEditWhereTheWordsWereHeard) {
    const BaseFixture f;
    const Transcript before = f.base;
    const auto words = WordTiming::effectiveWords(f.current);
    // The current words are a X Y Z b c with bounds 0, 1, -1, -1, 2, 3, 4. Span 1 to 5 therefore
    // becomes base words 1 to 3, "q b", which "Q b" replaces.
    const Transcript edited = TranscriptWordEdit::editingBase(f.base, f.current, words, HalfOpenRange{1, 5}, "Q b",
                                                              "q b", 2, std::nullopt, std::nullopt, f.now);
    EXPECT_EQ(f.base, before);
    EXPECT_EQ(edited.segments[1].text, "a Q b c");
    // The new fix counts in base words, 1 to 3, and not in the words 1 to 5 of the segment that
    // was edited.
    EXPECT_EQ(edited.segments[1].fixes, (std::vector{fix(1, 3, "q b", Kind::reviewEdit, 2)}));
    EXPECT_EQ(edited.segments[0], f.base.segments[0]);
    // The edited base is a new revision with its own ID, so the one it came from can stay as it
    // was.
    EXPECT_NE(edited.id, f.base.id);
    EXPECT_TRUE(UUID::parse(edited.id).has_value());
    EXPECT_EQ(edited.createdAt, f.now);
    EXPECT_EQ(edited.fixedFrom, std::nullopt);
    EXPECT_EQ(edited.liveCorrectedFrom, "BASE") << "a base without lineage is where live corrections started";

    // This base already has a lineage. The edit drops fixedFrom but keeps "LIVE" as the live
    // origin instead of putting "BASE" there.
    Transcript corrected = f.base;
    corrected.fixedFrom = "OLDER";
    corrected.liveCorrectedFrom = "LIVE";
    // Word 4 of the current segment is "b". Its bounds are 2 and 3, so the edit lands on base word
    // 2 and leaves the "q" before it alone.
    const Transcript kept = TranscriptWordEdit::editingBase(corrected, f.current, words, HalfOpenRange{4, 5}, "B",
                                                            "b", 1, std::nullopt, std::nullopt, f.now);
    EXPECT_EQ(kept.segments[1].text, "a q B c");
    EXPECT_EQ(kept.fixedFrom, std::nullopt);
    EXPECT_EQ(kept.liveCorrectedFrom, "LIVE");
}

TEST(TranscriptWordEditEditingBase, RefusesWordsItCannotPlace) {
    const BaseFixture fixture;
    const std::string unmatched = "These words cannot be matched to the transcript they were fixed from.";
    const std::string older =
        "This segment has a word fix made by an earlier version of Murmel, which edits cannot work around yet. Its "
        "words were not changed.";
    // Without "S" the base holds just the segment "other", so there is nothing to line the words
    // up with.
    BaseFixture noSegment;
    noSegment.base.segments.pop_back();
    // The term fix set below has no heard word count. That is reported with the message about
    // earlier versions, even though the missing segment would be a reason to refuse as well.
    BaseFixture olderNoSegment = noSegment;
    (*olderNoSegment.current.fixes)[0] = fix(1, 4, "q", Kind::term);
    // The differing word is the last one, outside the edited span of 0 to 1. The whole segment
    // must line up, not just the words being edited.
    BaseFixture differing;
    differing.base.segments[1].text = "a q b x";
    const struct {
        const char* name;
        // The cases refer to the fixtures above instead of copying them, so the fixtures must be
        // fully changed before the table is used and must outlive it.
        const BaseFixture& f;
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
    // Span 0 to 2 fails because bound 2 is -1, inside the fix, and 2 to 5 fails at its start for
    // the same reason. Six words give bounds 0 to 6, so the end 7 of the last case is out of
    // range.
    for (const auto& c : cases) {
        const Transcript before = c.f.base;
        expectRefused(
            [&] {
                TranscriptWordEdit::editingBase(c.f.base, c.f.current, WordTiming::effectiveWords(c.f.current), c.span,
                                                "x", "y", 1, std::nullopt, std::nullopt, c.f.now);
            },
            c.message, c.name);
        EXPECT_EQ(c.f.base, before) << c.name;
    }
}

}  // namespace TranscriptWordEditingTests
}  // namespace auren
