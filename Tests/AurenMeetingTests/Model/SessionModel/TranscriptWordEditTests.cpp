/*
 * Checks the rules behind editing words in a transcript, on values in memory and mostly through
 * tables of named cases. They cover tidying typed text, the request that brings removed words
 * back, the copy of a revision made for restoring, and the test of whether a set of words belongs
 * to the same speaker turns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Text/Unicode.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "Support/RecordBuilders.hpp"

namespace auren {
namespace TranscriptWordEditTests {

// Each run of white space becomes one ordinary space and runs at either end go away, so text made
// only of white space comes out empty. A letter followed by a combining mark is returned as the
// same two code points, not joined into one.
TEST(TranscriptWordEditCleaned, CollapsesWhiteSpaceAndKeepsEverythingElse) {
    const struct {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        {"spaces, a line break and a tab", "  a \n\tb  ", "a b"},
        {"empty", "", ""},
        {"only spaces and line breaks", "  \n \r\n  ", ""},
        {"case and punctuation stay", "Hello,   World!", "Hello, World!"},
        {"no-break space, line and paragraph separators", "a\u00A0b\u2028c\u2029d\u0085e", "a b c d e"},
        {"an ideographic space", "\u4E2D\u3000\u6587", "\u4E2D \u6587"},
        {"a combining mark stays on its letter", " e\u0301 ", "e\u0301"},
        {"already clean", "one two", "one two"},
    };
    for (const auto& c : cases) EXPECT_EQ(TranscriptWordEdit::cleaned(c.text), c.expected) << c.name;
}

TEST(TranscriptWordEditRequest, RestoringAsksForTheRemovedWordsOnly) {
    // An empty word range and an empty text, with the last flag set, make up a restore request;
    // the segment id is the one part that varies.
    const TranscriptWordEdit::Request built{"S1", 0, 0, "", false, true};
    EXPECT_EQ(TranscriptWordEdit::Request::restoring("S1"), built);
    EXPECT_NE(TranscriptWordEdit::Request::restoring("S2"), built);
    // The last flag is left out here and must default to false, so an ordinary edit does not ask
    // for a restore. The extra parentheses keep the commas in the braces from splitting the
    // macro's argument.
    EXPECT_FALSE((TranscriptWordEdit::Request{"S1", 0, 2, "x", false}.restoresRemoved));
}

TEST(TranscriptWordEditRestoring, CopiesTheRevisionUnderANewIdAndKeepsItsLineage) {
    Transcript original;
    original.id = "0D4C8E76-5B1A-4C4E-9F0B-2B8B1F1A9E01";
    original.createdAt = dateFromUnixSeconds(1'700'000'000);
    original.locale = "en-US";
    original.segments = {testsupport::segment("S", 0, 1, "hello")};
    // Gives the segment a nested fix, so the comparison of everything else also covers data below
    // the top level.
    original.segments[0].fixes = std::vector{TranscriptWordFix{0, 1, "yellow", TranscriptWordFixKind::term, 1, {}}};
    const Date now = dateFromUnixSeconds(1'750'000'000);
    const struct {
        const char* name;
        std::optional<std::string> fixedFrom;
        std::optional<std::string> liveCorrectedFrom;
        // An existing liveCorrectedFrom is kept. The copied revision's own id is filled in only
        // when both links are empty; with fixedFrom alone the field stays empty.
        std::optional<std::string> expectedLiveCorrectedFrom;
    } cases[] = {
        {"fixed and live-corrected", "F", "L", "L"},
        {"fixed only", "F", std::nullopt, std::nullopt},
        {"live-corrected only", std::nullopt, "L", "L"},
        {"neither: points at the copied revision", std::nullopt, std::nullopt, original.id},
    };
    for (const auto& c : cases) {
        Transcript transcript = original;
        transcript.fixedFrom = c.fixedFrom;
        transcript.liveCorrectedFrom = c.liveCorrectedFrom;
        // Compared after the call to show that making the copy leaves its source as it was.
        const Transcript before = transcript;
        const Transcript copy = TranscriptWordEdit::restoring(transcript, now);
        EXPECT_EQ(transcript, before) << c.name;
        EXPECT_NE(copy.id, transcript.id) << c.name;
        EXPECT_TRUE(UUID::parse(copy.id).has_value()) << c.name << ": " << copy.id;
        EXPECT_EQ(copy.id, Unicode::uppercased(copy.id)) << c.name;
        EXPECT_EQ(copy.createdAt, now) << c.name;
        EXPECT_EQ(copy.fixedFrom, c.fixedFrom) << c.name;
        EXPECT_EQ(copy.liveCorrectedFrom, c.expectedLiveCorrectedFrom) << c.name;
        Transcript rest = copy;
        // Puts back the three fields that may differ, so one comparison covers all the others.
        rest.id = transcript.id, rest.createdAt = transcript.createdAt, rest.liveCorrectedFrom = transcript.liveCorrectedFrom;
        EXPECT_EQ(rest, transcript) << c.name << ": everything else is copied";
    }
    // The same source and time still give two ids, so the id does not depend on either.
    EXPECT_NE(TranscriptWordEdit::restoring(original, now).id, TranscriptWordEdit::restoring(original, now).id);
}

TEST(TranscriptWordEditSameOwners, ComparesTheTurnsThatHoldEachWord) {
    // Turn A holds words 0..<6 of S, turn B words 3..<8 and, in a second
    // span, 9..<10; turn C holds words of another segment only.
    const std::vector<std::vector<WordSpan>> turns = {
        {{"S", 0, 6}},
        {{"S", 3, 8}, {"S", 9, 10}},
        {{"T", 0, 20}},
    };
    const struct {
        const char* name;
        // Words match when the set of turns holding them is equal. Word 5 lies in A and B but word
        // 6 just in B, so 5 and 6 differ; 7 and 9 sit in separate spans of B and still match,
        // because the turn counts and not the span. Words held by no turn share the empty set and
        // match each other.
        std::vector<std::int64_t> words;
        bool expected;
    } cases[] = {
        {"no words", {}, true},
        {"one word", {7}, true},
        {"all in A only", {0, 1, 2}, true},
        {"all in the same two overlapping turns", {3, 4, 5}, true},
        {"one in A and B, the next only in B", {5, 6}, false},
        {"only in B, through both of its spans", {6, 7, 9}, true},
        {"owned by no turn", {8, 10, 11}, true},
        {"from no turn into B", {8, 9}, false},
        {"a difference at the end", {3, 4, 6}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TranscriptWordEdit::sameOwners(c.words, "S", turns), c.expected) << c.name;
    }
    // A range of positions is judged the same way.
    EXPECT_TRUE(TranscriptWordEdit::sameOwners(HalfOpenRange{3, 3}, "S", turns));
    // The end is excluded: this covers words 3, 4 and 5, all in A and B, while the range 5 to 7
    // below covers 5 and 6, which differ.
    EXPECT_TRUE(TranscriptWordEdit::sameOwners(HalfOpenRange{3, 6}, "S", turns));
    EXPECT_FALSE(TranscriptWordEdit::sameOwners(HalfOpenRange{5, 7}, "S", turns));
    // Turns of another segment own nothing here.
    EXPECT_TRUE(TranscriptWordEdit::sameOwners(std::vector<std::int64_t>{0, 19}, "U", turns));
    // The turn holds word 0 of T but not word 19, so the two differ once the segment does match.
    EXPECT_FALSE(TranscriptWordEdit::sameOwners(std::vector<std::int64_t>{0, 19}, "T", {{{"T", 0, 1}}}));
}

}  // namespace TranscriptWordEditTests
}  // namespace auren
