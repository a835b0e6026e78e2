/*
 * Checks the plain values that a review passes around, without opening a session: how a word
 * derives the text it shows, how deleted words get their end, and when two values count as equal.
 * The tests are tables of inputs and expected results, run in a loop with the row's text or name
 * printed on failure. The equality table matters to code that compares values to notice a change,
 * since a field left out of a comparison would make two different values look the same.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/Speakers/ReviewAssignTarget.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewDeletedWords.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewRevision.hpp"
#include "AurenMeeting/Workspace/Review/Speakers/ReviewSplitPlace.hpp"
#include "AurenMeeting/Workspace/Review/Turns/ReviewWord.hpp"
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordEdit.hpp"

namespace auren {
namespace ReviewValueTests {

TEST(ReviewWord, ShowsTheStoredTextWithoutItsOuterWhiteSpaceUnlessToldWhatToShow) {
    struct Case {
        std::string text;
        std::optional<std::string> shown;
        std::string expected;
    };
    // The rows fix what trimming means here: white space inside the text stays, so "two  words"
    // keeps its double space, while the no-break space U+00A0 and the line separator U+2028 go
    // from the ends, which a trim of ASCII characters alone would miss. Text made up of white
    // space shows as empty. An explicit shown text is taken as it is, with its outer spaces.
    const std::vector<Case> cases{
        {" word\n", std::nullopt, "word"},
        {"\t two  words \r\n", std::nullopt, "two  words"},
        {"\u00A0caf\u00E9\u2028", std::nullopt, "caf\u00E9"},
        {" \n", std::nullopt, ""},
        {" word\n", " as typed ", " as typed "},
    };
    for (const auto& c : cases) {
        const ReviewWord word(WordRef{"seg-1", 4}, c.text, 1.5, std::nullopt, false, c.shown);
        EXPECT_EQ(word.shown, c.expected) << "\"" << c.text << "\"";
        EXPECT_EQ(word.text, c.text) << "the stored text stays whole";
    }
}

TEST(ReviewDeletedWords, EndsWhereItStartsUnlessGivenAnEnd) {
    // The times are exact in binary, so comparing the doubles with EXPECT_EQ needs no tolerance.
    const ReviewDeletedWords open("seg-2", "um well", 12.25);
    EXPECT_EQ(open.end, 12.25);
    EXPECT_FALSE(open.track);
    const ReviewDeletedWords closed("seg-2", "um well", 12.25, 13.5, "system");
    EXPECT_EQ(closed.end, 13.5);
    EXPECT_EQ(closed.track, "system");
}

// Two values that differ only as named, or that are equal.
struct EqualityCase {
    const char* name;
    // A callable rather than two operands, so that rows comparing unrelated types fit in one
    // table.
    std::function<bool()> equal;
    bool expected;
};

TEST(ReviewValues, CompareEveryFieldAndEveryCaseWithItsPayload) {
    // Fixes the reference, text and start, leaving the fix and the revertible flag as the two
    // things a row can vary.
    const auto word = [](std::optional<TranscriptWordFix> fix, bool revertible) {
        return ReviewWord(WordRef{"seg-1", 0}, "hello", 0.5, std::move(fix), revertible);
    };
    const TranscriptWordFix fix{0, 1, "hallo", TranscriptWordFixKind::correction, std::nullopt, std::nullopt};
    const std::vector<EqualityCase> cases{
        {"newSpeaker with and without a name",
         [] { return ReviewAssignTarget::newSpeaker() == ReviewAssignTarget::newSpeaker("Ada"); }, false},
        {"two unknown", [] { return ReviewAssignTarget::unknown() == ReviewAssignTarget::unknown(); }, true},
        {"newSpeaker without names",
         [] { return ReviewAssignTarget::newSpeaker() == ReviewAssignTarget::newSpeaker(); }, true},
        {"a speaker and a person of one id",
         [] { return ReviewAssignTarget::speaker("S1") == ReviewAssignTarget::person("S1"); }, false},
        {"turn start and turn end of one turn",
         [] { return ReviewSplitPlace::turnStart("T1") == ReviewSplitPlace::turnEnd("T1"); }, false},
        {"inside at other words",
         [] {
             // Same case and same turn, with word 2 against word 3, so the payload alone has to
             // make them unequal.
             return ReviewSplitPlace::inside("T1", WordRef{"seg-1", 2}) ==
                    ReviewSplitPlace::inside("T1", WordRef{"seg-1", 3});
         },
         false},
        {"inside at one word",
         [] {
             return ReviewSplitPlace::inside("T1", WordRef{"seg-1", 2}) ==
                    ReviewSplitPlace::inside("T1", WordRef{"seg-1", 2});
         },
         true},
        {"a word with and without its fix", [&] { return word(fix, true) == word(std::nullopt, true); }, false},
        {"a word revertible or not", [&] { return word(fix, true) == word(fix, false); }, false},
        {"a revision with and without a run",
         [] { return ReviewRevision{1, 2, "R1"} == ReviewRevision{1, 2, std::nullopt}; }, false},
        {"word edits apart in their last field",
         [] {
             // The fields left out of the braces take their defaults, so these two differ in
             // typedHeard alone.
             return ReviewWordEdit{.heard = "a", .meant = "b", .typedHeard = "a"} ==
                    ReviewWordEdit{.heard = "a", .meant = "b"};
         },
         false},
        {"deleted words with and without a track",
         [] { return ReviewDeletedWords("s", "t", 1, 2, "mic") == ReviewDeletedWords("s", "t", 1, 2); }, false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.equal(), c.expected) << c.name;
}

}  // namespace ReviewValueTests
}  // namespace auren
