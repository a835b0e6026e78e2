/*
 * Tests the rules for saving a waiting word edit on plain values, with no session, queue or disk.
 * laterMoves picks the moves a request has not seen, carried shifts the request over them or
 * refuses it, waitedTooLong words the refusal, and savedEdit turns an outcome into the record of
 * the edit. Positions are word indexes in half-open ranges throughout.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenMeeting/Workspace/Review/WordEdits/ReviewWordSaveRules.hpp"
#include "AurenCore/Text/UTF16.hpp"

namespace auren {
namespace ReviewWordSaveRulesTests {

using Rules = ReviewWordSaveRules;
using Request = TranscriptWordEdit::Request;

// A segment of the words, one space apart, their offsets and lengths in
// UTF-16 units as stored.
TranscriptSegment words(const std::string& id, const std::vector<std::string>& texts) {
    TranscriptSegment made;
    made.id = id;
    made.track = "mic";
    double start = 0;
    for (const auto& text : texts) {
        // The space goes in before the offset is measured; otherwise the offset would point at the
        // space instead of the word.
        if (!made.text.empty()) made.text += " ";
        // Counted in UTF-16 units, not bytes: for "grüße", "an" and "😀" the offsets are 0, 6 and
        // 9, and the emoji has length 2.
        const auto offset = static_cast<std::int64_t>(UTF16::units(made.text).size());
        made.words.push_back(TimedWord{text, start, start + 0.3, offset,
                                       static_cast<std::int64_t>(UTF16::units(text).size()), std::nullopt});
        made.text += text;
        start += 0.5;
    }
    // Words start 0.5 apart and last 0.3, so the segment ends after its last word: three words end
    // at 1.5.
    made.end = start;
    return made;
}

const std::string stale = "Those words changed while the edit waited to be saved; edit them again";

TEST(ReviewWordSaveRules, TheStaleRefusalQuotesTheCleanedTypedTextUnlessThereIsNone) {
    EXPECT_EQ(Rules::waitedTooLong("  b \n c "), stale + " (what you typed: \u201cb c\u201d).");
    // White space cleans to nothing, so the message ends with a full stop rather than quoting an
    // empty text.
    EXPECT_EQ(Rules::waitedTooLong(" \t "), stale + ".");
    EXPECT_EQ(Rules::waitedTooLong(""), stale + ".");
}

TEST(ReviewWordSaveRules, LaterMovesAreThoseOfTheSegmentAfterTheSeenOnes) {
    const std::vector<ReviewWordMove> moves{{"a", {0, 1}, {0, 1}}, {"b", {1, 2}, {1, 3}}, {"a", {2, 3}, {2, 2}},
                                            {"a", {4, 5}, {4, 6}}};
    // One move seen skips moves[0] although it belongs to "a"; of the remaining three, moves[1]
    // belongs to "b" and drops out.
    EXPECT_EQ(Rules::laterMoves(moves, 1, "a"), (std::vector<ReviewWordMove>{moves[2], moves[3]}));
    EXPECT_EQ(Rules::laterMoves(moves, 0, "b"), (std::vector<ReviewWordMove>{moves[1]}));
    EXPECT_TRUE(Rules::laterMoves(moves, 4, "a").empty());
    // A count beyond the list gives an empty result and must not read past the end.
    EXPECT_TRUE(Rules::laterMoves(moves, 9, "a").empty()) << "more seen than made";
}

TEST(ReviewWordSaveRules, ShownWordsGiveOneEntryPerIndexAbsentOutsideTheWords) {
    const TranscriptSegment segment = words("s", {"grüße", "an", "😀"});
    using Shown = std::vector<std::optional<std::string>>;
    EXPECT_EQ(Rules::shownWords(segment, {0, 3}), (Shown{"grüße", "an", "😀"}));
    EXPECT_EQ(Rules::shownWords(segment, {2, 5}), (Shown{"😀", std::nullopt, std::nullopt}));
    // A negative index is reported as absent, like one past the end, so the result has as many
    // entries as the range has indexes.
    EXPECT_EQ(Rules::shownWords(segment, {-1, 1}), (Shown{std::nullopt, "grüße"}));
    EXPECT_TRUE(Rules::shownWords(segment, {1, 1}).empty());
}

TEST(ReviewWordSaveRules, AQueuedEditIsCarriedThroughLaterMovesOrRefused) {
    const TranscriptSegment queued = words("s", {"a", "b", "c", "d"});
    // One row gives the request, the segment as it is now and the moves made since. For a restore,
    // first and end only mark the row as accepted; their values are not compared.
    struct Case {
        const char* what;
        Request asked;
        std::optional<TranscriptSegment> current;  // none: the review has no such segment
        std::vector<ReviewWordMove> later;
        std::optional<std::int64_t> first, end;  // none: refused
        std::string refusal{};
    };
    const std::string quoted = stale + " (what you typed: \u201cx y\u201d).";
    const std::string deleted = "Those deleted words changed meanwhile; reload and try again.";
    // The move {0, 1} to {0, 2} adds one word ahead, so {1, 3} becomes {2, 4}, where "b c" now
    // stands. Shifting alone is not enough: the words there must still read as they did when
    // queued, so "B c" is refused, and so is "e f b", which has no word 3. An insertion at {2, 2}
    // falls inside the range and splits it. Removing "d" at {3, 4} lies after the range and leaves
    // it alone.
    const std::vector<Case> cases{
        {"no move, same segment", {"s", 1, 3, "x y"}, queued, {}, 1, 3},
        {"no move, the segment changed", {"s", 1, 3, "x y"}, words("s", {"a", "B", "c", "d"}), {}, {}, {}, quoted},
        {"no move, the segment is gone", {"s", 1, 3, "x y"}, std::nullopt, {}, {}, {}, quoted},
        {"a longer stretch ahead", {"s", 1, 3, "x y"}, words("s", {"e", "f", "b", "c", "d"}),
         {{"s", {0, 1}, {0, 2}}}, 2, 4},
        {"a stretch after it changes nothing", {"s", 1, 3, "x y"}, words("s", {"a", "b", "c"}),
         {{"s", {3, 4}, {3, 3}}}, 1, 3},
        {"its first word replaced", {"s", 1, 3, "x y"}, words("s", {"a", "B", "c", "d"}), {{"s", {1, 2}, {1, 2}}}, {},
         {}, quoted},
        {"its last word replaced", {"s", 1, 3, "x y"}, words("s", {"a", "b", "C", "d"}), {{"s", {2, 3}, {2, 3}}}, {},
         {}, quoted},
        {"words put in between", {"s", 1, 3, "x y"}, words("s", {"a", "b", "n", "c", "d"}), {{"s", {2, 2}, {2, 3}}},
         {}, {}, quoted},
        {"the carried words read otherwise", {"s", 1, 3, "x y"}, words("s", {"e", "f", "B", "c", "d"}),
         {{"s", {0, 1}, {0, 2}}}, {}, {}, quoted},
        {"the carried words run past the segment", {"s", 1, 3, "x y"}, words("s", {"e", "f", "b"}),
         {{"s", {0, 1}, {0, 2}}}, {}, {}, quoted},
        {"moved, the segment gone", {"s", 1, 3, "x y"}, std::nullopt, {{"s", {0, 1}, {0, 2}}}, {}, {}, quoted},
        {"a restore, nothing moved", Request::restoring("s"), queued, {}, 0, 0},
        {"a restore after a move elsewhere in its segment", Request::restoring("s"), queued,
         {{"s", {3, 4}, {3, 4}}}, {}, {}, deleted},
        {"a restore on a changed segment", Request::restoring("s"), words("s", {"a"}), {}, {}, {}, deleted},
        {"a restore of a segment gone", Request::restoring("s"), std::nullopt, {}, {}, {}, deleted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null pointer stands for a segment the review no longer has, and such a request is
        // refused even when nothing moved.
        const Rules::Carried carried =
            Rules::carried(c.asked, queued, c.current ? &*c.current : nullptr, c.later);
        if (!c.first) {
            EXPECT_EQ(carried.request, std::nullopt);
            EXPECT_EQ(carried.refusal, c.refusal);
            continue;
        }
        ASSERT_TRUE(carried.request);
        // Starts from the request as asked, so the comparison also catches a change to its
        // segment, text or kind.
        Request expected = c.asked;
        if (!c.asked.restoresRemoved) {
            expected.first = *c.first;
            expected.end = *c.end;
        }
        EXPECT_EQ(*carried.request, expected) << "only the positions move";
    }
}

TEST(ReviewWordSaveRules, ASavedEditGivesTheTypedHeardTextOnlyWhenTheLabelsMovedAsTheWords) {
    SessionWordEdit::Outcome outcome;
    outcome.heard = "two";
    outcome.meant = "deux";
    outcome.before = "one";
    outcome.after = "three";
    outcome.move = {"s", {1, 2}, {1, 2}};
    outcome.labelsMove = outcome.move;
    // typed is cleaned from the raw text passed in, while meant comes from the outcome. The labels
    // moved exactly as the words did, so typedHeard repeats heard.
    const ReviewWordEdit edit = Rules::savedEdit(outcome, "  deux\n");
    EXPECT_EQ(edit, (ReviewWordEdit{.heard = "two", .meant = "deux", .before = "one", .after = "three",
                                    .typed = "deux", .typedHeard = "two"}));

    SessionWordEdit::Outcome widened = outcome;
    // The labels now cover words 0 and 1 while the edit replaced only word 1, so "two" is no
    // longer certain to be what the typed text stands for.
    widened.labelsMove = {"s", {0, 2}, {0, 2}};
    EXPECT_EQ(Rules::savedEdit(widened, "deux").typedHeard, std::nullopt);
    SessionWordEdit::Outcome holding = outcome;
    // The labels still move as the words do here, so holding deleted words is by itself enough to
    // leave typedHeard out.
    holding.holdsDeleted = true;
    EXPECT_EQ(Rules::savedEdit(holding, "deux").typedHeard, std::nullopt);
}

}  // namespace ReviewWordSaveRulesTests
}  // namespace auren
