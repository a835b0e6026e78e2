/*
 * Checks how ReviewLearning turns the word fixes of a transcript into heard and meant pairs, and
 * those pairs into corrections. The tests of edits() build small transcripts, state which words
 * each speaker turn holds, and compare the edits found, their order and the context words beside
 * them. A turn matters because edits are joined, and context is taken, only within the words that
 * one turn holds. The tests of normalized() and corrections() need no transcript; the latter hands
 * over edits made by hand together with a teach function.
 */
#include "AurenMeeting/Workspace/Review/WordEdits/ReviewLearning.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace auren {
namespace ReviewLearningTests {

// The range is half-open and counts words of the segment from 0; `heard` is the text that stood
// there before the fix. On "we met Tuesday again", fix(2, 3, "tuesdy") says that "Tuesday" was
// heard as "tuesdy". The default kind is the one edits() learns from.
TranscriptWordFix fix(std::int64_t first, std::int64_t end, std::string heard,
                      TranscriptWordFixKind kind = TranscriptWordFixKind::reviewEdit) {
    return TranscriptWordFix{.first = first, .end = end, .heard = std::move(heard), .kind = std::move(kind)};
}

// Each segment lasts one second. No timed words are set, so the indexes of the fixes count the
// words between the spaces of the text. An empty list leaves `fixes` unset.
TranscriptSegment segment(std::string id, double start, std::string text, std::vector<TranscriptWordFix> fixes = {}) {
    TranscriptSegment made{.id = std::move(id), .start = start, .end = start + 1, .text = std::move(text)};
    if (!fixes.empty()) made.fixes = std::move(fixes);
    return made;
}

// The id is TR1 unless a test replaces it; `fixedFrom` names the earlier revision that a base
// transcript has to match.
Transcript transcript(std::vector<TranscriptSegment> segments, std::optional<std::string> fixedFrom = {}) {
    Transcript made{.id = "TR1", .segments = std::move(segments)};
    made.fixedFrom = std::move(fixedFrom);
    return made;
}

// One turn holding every word of the segments named.
std::vector<std::vector<WordSpan>> oneTurn(std::vector<WordSpan> spans) { return {std::move(spans)}; }

// Context words and the deletion flag keep their defaults, so a test sets just those it expects.
ReviewWordEdit edit(std::string heard, std::string meant) {
    return ReviewWordEdit{.heard = std::move(heard), .meant = std::move(meant)};
}

// A run of white space becomes one space inside the text and vanishes at either end, so text made
// of nothing else becomes empty. The no-break space, the line separator and the ideographic space
// count as white space too, which a plain ASCII check would miss.
TEST(ReviewLearning, NormalisingCollapsesEveryWhiteSpaceRun) {
    EXPECT_EQ(ReviewLearning::normalized("  a\n\tb\u00A0 c\u2028"), "a b c");
    EXPECT_EQ(ReviewLearning::normalized(" \n\u3000"), "");
    for (const auto& [text, normal] : std::vector<std::pair<std::string, std::string>>{
             {"a b", "a b"}, {"a  b", "a b"}, {" a", "a"}, {"a ", "a"}, {"a\tb", "a b"}, {"a\r\nb", "a b"}, {"", ""}}) {
        EXPECT_EQ(ReviewLearning::normalized(text), normal) << text;
    }
}

TEST(ReviewLearning, AnEditReadsHeardMeantAndTheWordsBesideIt) {
    // The fix covers word 2, so the heard text comes from the fix and the meant text from the
    // segment. Words 1 and 3 become the context.
    const Transcript current = transcript({segment("S1", 0, "we met Tuesday again", {fix(2, 3, "tuesdy")})});
    const auto found = ReviewLearning::edits(current, oneTurn({{"S1", 0, 4}}), std::nullopt);
    ReviewWordEdit expected = edit("tuesdy", "Tuesday");
    expected.before = "met";
    expected.after = "again";
    // Whole edits are compared, so this also shows that heardBefore and heardAfter stay unset
    // beside words that were not fixed.
    EXPECT_EQ(found, std::vector<ReviewWordEdit>{expected});
}

TEST(ReviewLearning, SegmentsThatCannotBeTrustedOrHoldNoUsableEditGiveNone) {
    struct Case {
        const char* name;
        std::vector<TranscriptSegment> segments;
        std::vector<std::vector<WordSpan>> turns;
    };
    // The transcripts below hold no S2, so a span may name a segment that is not there.
    const std::vector<std::vector<WordSpan>> all = oneTurn({{"S1", 0, 4}, {"S2", 0, 4}});
    // Some cases turn on the numbers. The overlapping fixes 1..<3 and 2..<3 both claim word 2. The
    // turn with spans 0..<2 and 3..<4 leaves out word 2, where the edit is. The text "on
    // Tuesday" normalises to "on Tuesday", which is what the segment already says, so there is
    // nothing to learn.
    const std::vector<Case> cases = {
        {"two segments share an id",
         {segment("S1", 0, "we met Tuesday again", {fix(2, 3, "tuesdy")}), segment("S1", 5, "and then left")},
         oneTurn({{"S1", 0, 4}})},
        {"no review edit",
         {segment("S1", 0, "we met Tuesday again", {fix(2, 3, "tuesdy", TranscriptWordFixKind::correction)})},
         all},
        {"overlapping fixes damage the segment",
         {segment("S1", 0, "we met Tuesday again", {fix(2, 3, "tuesdy"), fix(1, 3, "mat tuesdy")})},
         all},
        {"a review edit ending where a foreign fix starts",
         {segment("S1", 0, "we met Tuesday again", {fix(1, 3, "mat tuesdy"), fix(3, 4, "agn", TranscriptWordFixKind("laterKind"))})},
         all},
        {"a deleted edit",
         {segment("S1", 0, "we met Tuesday again",
                  {TranscriptWordFix{.first = 2, .end = 3, .heard = "tuesdy", .kind = TranscriptWordFixKind::reviewEdit,
                                     .deleted = true}})},
         all},
        {"an edit no turn holds", {segment("S1", 0, "we met Tuesday again", {fix(2, 3, "tuesdy")})},
         oneTurn({{"S1", 0, 2}, {"S1", 3, 4}})},
        {"an edit that changed only spacing", {segment("S1", 0, "we met on Tuesday", {fix(2, 4, "on   Tuesday")})},
         all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(ReviewLearning::edits(transcript(c.segments), c.turns, std::nullopt).empty());
    }
}

// The unknown kind covers word 3 and does not overlap the edit on word 2, yet it silences the
// whole of S1. S2 is judged on its own, so "than" to "then" is still found.
TEST(ReviewLearning, AForeignFixSilencesOnlyItsOwnSegment) {
    const Transcript current =
        transcript({segment("S1", 0, "we met Tuesday again", {fix(2, 3, "tuesdy"), fix(3, 4, "agn", TranscriptWordFixKind("laterKind"))}),
                    segment("S2", 1, "and then left", {fix(1, 2, "than")})});
    const auto found = ReviewLearning::edits(current, oneTurn({{"S1", 0, 4}, {"S2", 0, 3}}), std::nullopt);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].heard, "than");
    EXPECT_EQ(found[0].meant, "then");
}

// The comparison that drops edits without effect collapses white space but keeps case, so "anna"
// to "Anna" counts. The edit is on the last word the turn holds, which leaves `after` empty.
TEST(ReviewLearning, ACaseOnlyEditIsAnEdit) {
    const Transcript current = transcript({segment("S1", 0, "ask Anna", {fix(1, 2, "anna")})});
    const auto found = ReviewLearning::edits(current, oneTurn({{"S1", 0, 2}}), std::nullopt);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].heard, "anna");
    EXPECT_EQ(found[0].meant, "Anna");
    EXPECT_EQ(found[0].before, "ask");
    EXPECT_EQ(found[0].after, std::nullopt);
}

// Words whose text runs on with no space between: "foo-" and "bar".
TranscriptSegment hyphenated(std::vector<TranscriptWordFix> fixes) {
    // The timed words divide "foo-bar" in two, which its spaces would not do.
    TranscriptSegment made = segment("S1", 0, "foo-bar baz", std::move(fixes));
    // Offsets count UTF-16 units of the text. "foo-" ends at 4, where "bar" begins, so the two
    // touch; "bar" ends at 7 and "baz" begins at 8, after the space.
    made.words = {TimedWord{.text = "foo-", .start = 0, .end = 0.3, .utf16Offset = 0, .utf16Length = 4},
                  TimedWord{.text = "bar", .start = 0.3, .end = 0.6, .utf16Offset = 4, .utf16Length = 3},
                  TimedWord{.text = "baz", .start = 0.6, .end = 1, .utf16Offset = 8, .utf16Length = 3}};
    return made;
}

// Neighbouring edits are taken as one mishearing only when both changed more than case or
// punctuation and one turn holds them both. Otherwise each is reported alone.
TEST(ReviewLearning, AdjacentEditsOfOneTurnJoinUnlessEitherOnlyChangedPunctuationOrCase) {
    struct Case {
        const char* name;
        TranscriptSegment segment;
        std::vector<std::vector<WordSpan>> turns;
        std::vector<std::pair<std::string, std::string>> expected;  // heard, meant
    };
    // The first case lists its fixes backwards, so they must be put in word order before joining.
    // The joint is copied from the text: a space in "foo bar", nothing in "foo-bar". In the third
    // case "Foo" to "foo" changes case only, and in the fourth "bar" to "bar," changes punctuation
    // only, so these pairs stay apart.
    const std::vector<Case> cases = {
        {"extents apart: joined with a space",
         segment("S1", 0, "foo bar baz", {fix(1, 2, "ba"), fix(0, 1, "fu")}),
         oneTurn({{"S1", 0, 3}}),
         {{"fu ba", "foo bar"}}},
        {"extents touching: joined without one", hyphenated({fix(0, 1, "fu-"), fix(1, 2, "ba")}),
         oneTurn({{"S1", 0, 3}}), {{"fu-ba", "foo-bar"}}},
        {"the first only changed case", segment("S1", 0, "foo bar baz", {fix(0, 1, "Foo"), fix(1, 2, "ba")}),
         oneTurn({{"S1", 0, 3}}), {{"Foo", "foo"}, {"ba", "bar"}}},
        {"the second only changed punctuation", segment("S1", 0, "foo bar, baz", {fix(0, 1, "fu"), fix(1, 2, "bar")}),
         oneTurn({{"S1", 0, 3}}), {{"fu", "foo"}, {"bar", "bar,"}}},
        {"held by different turns", segment("S1", 0, "foo bar baz", {fix(0, 1, "fu"), fix(1, 2, "ba")}),
         std::vector<std::vector<WordSpan>>{{{"S1", 0, 1}}, {{"S1", 1, 3}}}, {{"fu", "foo"}, {"ba", "bar"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& found : ReviewLearning::edits(transcript({c.segment}), c.turns, std::nullopt))
            got.emplace_back(found.heard, found.meant);
        // The whole list is compared, so an extra edit or a changed order fails as well.
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ReviewLearning, ContextAcrossASegmentBorderComesOnlyFromTheTurnsSpanReachingIt) {
    // S1 "hello there", S2 "world is big": edits at S1's last word and at
    // S2's first, each the other's context word across the border.
    const TranscriptSegment first = segment("S1", 0, "hello there", {fix(1, 2, "thar")});
    const TranscriptSegment second = segment("S2", 1, "world is big", {fix(0, 1, "wrold")});
    using Words = std::vector<std::vector<WordSpan>>;
    struct Case {
        const char* name;
        Words turns;
        // The words expected beside "there" and beside "world"; an empty value means that no
        // context may be given on that side.
        std::optional<std::string> beforeThere, afterThere, beforeWorld, afterWorld;
    };
    // A word across the border counts as context only if the turn's span in the first segment runs
    // to its last word and its span in the next begins at word 0. In the third case the first turn
    // holds S1 only as 0..<1, so "world" gets no word before it, and "there" stands alone in the
    // second turn. In the fourth the first turn enters S2 at word 1, so "there" gets nothing after
    // it.
    const std::vector<Case> cases = {
        {"one turn over both", oneTurn({{"S1", 0, 2}, {"S2", 0, 3}}), "hello", "world", "there", "is"},
        {"the previous span starts inside its segment", Words{{{"S1", 1, 2}, {"S2", 0, 3}}, {{"S1", 0, 1}}},
         std::nullopt, "world", "there", "is"},
        {"the previous span ends before its segment's last word", Words{{{"S1", 0, 1}, {"S2", 0, 3}}, {{"S1", 1, 2}}},
         std::nullopt, std::nullopt, std::nullopt, "is"},
        {"the next span starts after word 0", Words{{{"S1", 0, 2}, {"S2", 1, 3}}, {{"S2", 0, 1}}}, "hello",
         std::nullopt, std::nullopt, std::nullopt},
        {"another turn holds the other segment", Words{{{"S1", 0, 2}}, {{"S2", 0, 3}}}, "hello", std::nullopt,
         std::nullopt, "is"},
    };
    // The neighbour across the border is an edit itself, so wherever it is shown as context, what
    // was heard in its place has to come with it.
    const auto heardIf = [](const std::optional<std::string>& shown, const char* heard) {
        return shown ? std::optional<std::string>(heard) : std::nullopt;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The segments are handed over in reverse; the results still follow their start times, so
        // found[0] belongs to S1.
        const auto found = ReviewLearning::edits(transcript({second, first}), c.turns, std::nullopt);
        ASSERT_EQ(found.size(), 2u);
        EXPECT_EQ(found[0].meant, "there");
        EXPECT_EQ(found[0].before, c.beforeThere);
        // "hello" was not fixed, so no heard form is given even where it is shown as context.
        EXPECT_EQ(found[0].heardBefore, std::nullopt);
        EXPECT_EQ(found[0].after, c.afterThere);
        EXPECT_EQ(found[0].heardAfter, heardIf(c.afterThere, "wrold"));
        EXPECT_EQ(found[1].meant, "world");
        EXPECT_EQ(found[1].before, c.beforeWorld);
        EXPECT_EQ(found[1].heardBefore, heardIf(c.beforeWorld, "thar"));
        EXPECT_EQ(found[1].after, c.afterWorld);
        EXPECT_EQ(found[1].heardAfter, std::nullopt);
    }
}

// "I love New York today" whose words 2..<4 correct "new york" of the
// revision TR0 it was fixed from, and whose "today" the user typed.
Transcript fixedNewYork(std::string heard) {
    // Two kinds of fix stand side by side: the correction on 2..<4 is not learned itself but
    // serves as context for the review edit on word 4.
    return transcript({segment("S1", 0, "I love New York today",
                               {fix(2, 4, std::move(heard), TranscriptWordFixKind::correction), fix(4, 5, "tudei")})},
                      "TR0");
}
// The comma after "york" is there to tell the sources apart: text read from this base gives "new
// york,", while the heard text stored in the fix gives "new york".
Transcript baseNewYork(std::string text = "I love new york, today") {
    Transcript made = transcript({segment("S1", 0, std::move(text), {fix(4, 5, "tudei")})});
    // Has to equal the revision named in fixedFrom for the base to be used.
    made.id = "TR0";
    return made;
}

// The correction covers two words, and both are shown as context although only "York" touches the
// edit.
TEST(ReviewLearning, ACorrectionBesideAnEditIsShownWholeWithWhatWasHeard) {
    struct Case {
        const char* name;
        Transcript current;
        std::optional<Transcript> base;
        std::optional<std::string> heardBefore;
    };
    // Two segments with the id S1 make it unclear which one to read, so this base is passed over.
    Transcript repeated = baseNewYork();
    repeated.segments.push_back(repeated.segments.front());
    Transcript otherRevision = baseNewYork();
    otherRevision.id = "TR9";
    // A usable base decides over the stored heard text. In the second case it already reads "New
    // York", the same as the current text, so no heard form is reported. In the last three cases
    // there is no base that can be used, and the stored text is taken.
    const std::vector<Case> cases = {
        {"read from the base", fixedNewYork("new york"), baseNewYork(), "new york,"},
        {"the base as heard", fixedNewYork("New York"), baseNewYork("I love New York today"), std::nullopt},
        {"no base: the stored heard text", fixedNewYork("new york"), std::nullopt, "new york"},
        {"a base repeating a segment id", fixedNewYork("new york"), repeated, "new york"},
        {"a base that is not the revision fixed from", fixedNewYork("new york"), otherRevision, "new york"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = ReviewLearning::edits(c.current, oneTurn({{"S1", 0, 5}}), c.base);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].heard, "tudei");
        EXPECT_EQ(found[0].meant, "today");
        EXPECT_EQ(found[0].before, "New York");
        EXPECT_EQ(found[0].heardBefore, c.heardBefore);
    }
}

// Context is given whole or not at all. A correction that the turn holds in part is not cut down
// to the words inside the turn.
TEST(ReviewLearning, AContextTheTurnDoesNotWhollyHoldOrOfAForeignKindIsAbsent) {
    // The correction over "New York" reaches outside the turn.
    const auto outside = ReviewLearning::edits(fixedNewYork("new york"), oneTurn({{"S1", 3, 5}}), std::nullopt);
    // The turn holds words 3..<5 and the correction covers 2..<4, so "New" lies outside. The edit
    // on word 4 is still found, only without its context.
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_EQ(outside[0].before, std::nullopt);
    EXPECT_EQ(outside[0].heardBefore, std::nullopt);

    // The word before, across the border, was fixed by a kind unknown here.
    const Transcript current = transcript({segment("S1", 0, "hello there", {fix(1, 2, "thar", TranscriptWordFixKind("laterKind"))}),
                                           segment("S2", 1, "world is big", {fix(0, 1, "wrold")})});
    const auto foreign = ReviewLearning::edits(current, oneTurn({{"S1", 0, 2}, {"S2", 0, 3}}), std::nullopt);
    // The unknown kind gives no edit of its own and no context, but it does not hold back the edit
    // in the next segment.
    ASSERT_EQ(foreign.size(), 1u);
    EXPECT_EQ(foreign[0].meant, "world");
    EXPECT_EQ(foreign[0].before, std::nullopt);
}

// The input order is the reverse of the expected one. C starts at 0 and comes first; A and B both
// start at 1, and there "mic" sorts before "system".
TEST(ReviewLearning, EditsComeInSegmentOrderByStartThenTrack) {
    TranscriptSegment system = segment("B", 1, "fine thanks", {fix(0, 1, "fun")});
    system.track = "system";
    TranscriptSegment mic = segment("A", 1, "good morning", {fix(0, 1, "could")});
    mic.track = "mic";
    const TranscriptSegment early = segment("C", 0, "hi there", {fix(1, 2, "dare")});
    const auto found = ReviewLearning::edits(transcript({system, mic, early}),
                                             oneTurn({{"A", 0, 2}, {"B", 0, 2}, {"C", 0, 2}}), std::nullopt);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].meant, "there");
    EXPECT_EQ(found[1].meant, "good");
    EXPECT_EQ(found[2].meant, "fine");
}

TEST(ReviewLearning, CorrectionsKeepTheFirstForAHeardKeyAndSkipBlankMeant) {
    std::vector<std::string> taught;
    // Notes each edit it is asked about, so the test can tell edits that were skipped before
    // teaching from corrections that were dropped after it.
    const ReviewLearning::Teach teach = [&](const ReviewWordEdit& edit) {
        taught.push_back(edit.meant);
        // Only the first of these three is usable: the second has a blank heard text and the third
        // a blank meant text.
        if (edit.meant == "Anna") return std::vector<Correction>{{"ana", "Anna"}, {"", "x"}, {"hanna", " "}};
        // " ANA " has the same key as "ana" once white space and case are evened out. The key was
        // taken by "Anna", so "Annie" is dropped while "bob" is kept.
        return std::vector<Correction>{{" ANA ", "Annie"}, {"bob", "Bob"}};
    };
    ReviewWordEdit deletion = edit("um", "");
    // A deletion has no meant text that a correction could put in place of what was heard.
    deletion.deletion = true;
    const auto made = ReviewLearning::corrections(
        {edit("ana", "Anna"), edit("x", " \n "), deletion, edit("ana", "Annie")}, teach);
    EXPECT_EQ(made, (std::vector<Correction>{{"ana", "Anna"}, {"bob", "Bob"}}));
    // The blank edit and the deletion did not reach the teach function at all. The second "ana"
    // edit did, since repeats are sorted out only among the corrections that come back.
    EXPECT_EQ(taught, (std::vector<std::string>{"Anna", "Annie"}));
}

}  // namespace ReviewLearningTests
}  // namespace auren
