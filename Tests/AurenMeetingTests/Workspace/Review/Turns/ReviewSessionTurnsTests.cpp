/*
 * Opens small spoken meetings as reviews and checks what the session's shown view answers about
 * turns: finding them by ID, their text, search, the next uncertain turn, sample clips and
 * previews. Each test builds a SpokenReview, writes to the meeting if it needs to, and then calls
 * open, which closes the meeting and reads it back. Some tests afterwards change the edit ID map,
 * the text cache or the shown projection to reach states that a freshly loaded meeting doesn't
 * have. The session reference is owned by the review, which must outlive it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AurenCore/Text/Graphemes.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionTurnsTests {

using Clip = ReviewSession::Clip;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

std::vector<std::string> ids(const std::vector<ProjectedTurn>& turns) {
    std::vector<std::string> made;
    for (const auto& turn : turns) made.push_back(turn.id);
    return made;
}

// The word given becomes the first word of the second part: a split of T1 at word 2 leaves "gamma
// delta" to the new turn.
SpeakerEditAction split(std::string turnID, std::string segmentID, std::int64_t word) {
    return SpeakerEditAction{SpeakerEditAction::SplitTurn{std::move(turnID), WordRef{std::move(segmentID), word}}};
}

// Three turns: T1 and T3 of S1, T2 of S2.
std::vector<SpokenTurn> threeTurns() {
    // The accents differ in case on purpose: a search for "ete" has to find both "Été" in T2 and
    // "ÉTÉ" in T3.
    return {{.id = "T1", .start = 0, .end = 3, .speakerID = "S1", .words = "alpha beta gamma delta"},
            {.id = "T2", .track = "system", .start = 10, .end = 13, .speakerID = "S2", .words = "Été à Paris"},
            {.id = "T3", .start = 20, .end = 23, .speakerID = "S1", .words = "ÉTÉ encore"}};
}

// The ID of a split turn is a path, the turn's ID followed by edit IDs with slashes between. Each
// part is looked up by itself and kept when the map lacks it. An ID without a slash names a turn
// that no split made, so it comes back as given.
TEST(ReviewSessionTurns, ResolvesOptimisticSplitIDsPartByPart) {
    SpokenReview review(threeTurns());
    ReviewSession& session = review.open();
    // T1 is mapped as well only to show the difference: "T1" alone stays, while "T1/E2" becomes
    // "X/E2".
    session.editQueue().editIDMap() = {{"T1", "X"}, {"E1", "S9"}};
    struct Case {
        std::string given;
        std::string resolved;
    };
    const Case cases[] = {
        {"T1", "T1"},            // no slash: unchanged even though the map holds it
        {"T4/E1", "T4/S9"},      // the optimistic edit's part mapped
        {"T4//E1", "T4//S9"},    // the empty part kept
        {"T1/E2", "X/E2"},       // every part is looked up, not only the last
        {"T4/E1/E1", "T4/S9/S9"},
    };
    for (const auto& c : cases) EXPECT_EQ(session.shown().resolvedTurnID(c.given), c.resolved) << c.given;
}

TEST(ReviewSessionTurns, FindsAnOptimisticSplitsTurnOnceItsSavedEditIsKnown) {
    SpokenReview review(threeTurns());
    // Has to come before open, which reads the journal only once.
    review.meeting().journal({split("T1", "seg-T1", 2)});  // saved as E1
    ReviewSession& session = review.open();
    ASSERT_TRUE(session.shown().turn("T1/E1")) << "the saved split's second part";
    EXPECT_FALSE(session.shown().turn("T1/optimistic")) << "unknown until the engine records it";

    // The key is the edit's ID alone, not the whole turn ID. From here "T1/optimistic" resolves to
    // "T1/E1", and the turn found carries the saved ID.
    session.editQueue().editIDMap()["optimistic"] = "E1";
    const auto found = session.shown().turn("T1/optimistic");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, "T1/E1");
    EXPECT_EQ(session.shown().text(*found), "gamma delta");
    EXPECT_EQ(session.shown().turn("T2")->id, "T2");
    EXPECT_FALSE(session.shown().turn("T9"));
}

TEST(ReviewSessionTurns, KnowsSpeakersByID) {
    SpokenReview review(threeTurns());
    ReviewSession& session = review.open();
    ASSERT_TRUE(session.shown().speaker("S2"));
    EXPECT_EQ(session.shown().speaker("S2")->id, "S2");
    EXPECT_FALSE(session.shown().speaker("S3"));
    // IDs are compared exactly, case included.
    EXPECT_FALSE(session.shown().speaker("s2"));
}

// A cached text is stored under the turn's ID together with the spans it was made from, and it
// counts only while those spans equal the turn's. The ID alone wouldn't do, since a turn keeps it
// when words move in or out.
TEST(ReviewSessionTurns, TextFollowsTheTurnsSpansNotTheCache) {
    SpokenReview review(threeTurns());
    ReviewSession& session = review.open();
    const ProjectedTurn first = *session.shown().turn("T1");
    EXPECT_EQ(session.shown().text(first), "alpha beta gamma delta");
    // The call to text above has filled the entry.
    ASSERT_TRUE(session.turnCaches().texts().contains("T1"));
    EXPECT_EQ(session.turnCaches().texts().at("T1").spans, first.spans);

    // The same spans: the cached text is used, whatever it says.
    session.turnCaches().textEntry("T1").text = "from the cache";
    EXPECT_EQ(session.shown().text(first), "from the cache");

    // Words moved out of the turn: worked out again and stored.
    ProjectedTurn shorter = first;
    // Spans leave out their end, so 1 to 3 covers words 1 and 2. The turn keeps its ID, so the new
    // text replaces the old entry.
    shorter.spans = {WordSpan{"seg-T1", 1, 3}};
    EXPECT_EQ(session.shown().text(shorter), "beta gamma");
    EXPECT_EQ(session.turnCaches().texts().at("T1").text, "beta gamma");
    EXPECT_EQ(session.turnCaches().texts().at("T1").spans, shorter.spans);
}

// White space round the query is dropped, and a query with nothing left gives every turn. The rest
// must occur in the text as one run: "beta gamma" finds T1, but "beta delta" doesn't, although T1
// holds both words.
TEST(ReviewSessionTurns, SearchIgnoresCaseAndAccentsAndKeepsProjectionOrder) {
    SpokenReview review(threeTurns());
    ReviewSession& session = review.open();
    struct Case {
        std::string query;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"   ", {"T1", "T2", "T3"}},
        {"", {"T1", "T2", "T3"}},
        {"\n\t", {"T1", "T2", "T3"}},
        {"ete", {"T2", "T3"}},
        {"  ETE ", {"T2", "T3"}},
        {"été", {"T2", "T3"}},
        {"a paris", {"T2"}},
        {"beta gamma", {"T1"}},
        {"beta delta", {}},
        {"zeta", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ids(session.shown().turns(c.query)), c.found) << "'" << c.query << "'";
}

TEST(ReviewSessionTurns, SearchReadsTheTextOfChangedSpansAgain) {
    SpokenReview review(threeTurns());
    ReviewSession& session = review.open();
    // This first search matters: it fills the cache that the changed projection below then makes
    // stale.
    EXPECT_EQ(ids(session.shown().turns("alpha")), std::vector<std::string>{"T1"});

    // T1 loses its first word in the shown projection: the cached text and
    // its search form are stale.
    SpeakerProjection shown = *session.state().projection;
    shown.turns[0].spans = {WordSpan{"seg-T1", 1, 4}};
    session.show(shown);
    EXPECT_TRUE(session.shown().turns("alpha").empty());
    EXPECT_EQ(ids(session.shown().turns("beta")), std::vector<std::string>{"T1"});
}

// Mic turns: U1 (uncertain), K2 (sure), H3 (a hidden filler of no speaker,
// uncertain), U4 (uncertain), K5 (sure, last).
std::vector<SpokenTurn> uncertainTurns() {
    // H3 has the default score of 1.0, so it is the missing speaker that makes it uncertain. The
    // other two uncertain turns have a speaker and a score below 0.6.
    return {{.id = "U1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two three", .score = 0.2},
            {.id = "K2", .start = 5, .end = 8, .speakerID = "S2", .words = "four five six"},
            {.id = "H3", .start = 10, .end = 10.5, .words = "um"},
            {.id = "U4", .start = 20, .end = 23, .speakerID = "S2", .words = "seven eight nine", .score = 0.3},
            {.id = "K5", .start = 30, .end = 33, .speakerID = "S1", .words = "ten eleven twelve"}};
}

// The search starts just after the given turn and goes on from the top when it reaches the end:
// from U4 it passes K5 and comes to U1. A turn that isn't in the list in use starts it at the top,
// which is why H3 leads to U1 while fillers are hidden and to U4 once they are shown.
TEST(ReviewSessionTurns, NextUncertainWrapsRoundTheShownTurns) {
    SpokenReview review(uncertainTurns());
    ReviewSession& session = review.open();
    const auto& projection = *session.state().projection;
    // The cases below depend on both lists, so the test ends here if the filler isn't hidden in
    // one and present in the other.
    ASSERT_EQ(ids(projection.shownTurns), (std::vector<std::string>{"U1", "K2", "U4", "K5"}));
    ASSERT_EQ(ids(projection.shownTurnsWithHidden), (std::vector<std::string>{"U1", "K2", "H3", "U4", "K5"}));

    struct Case {
        std::optional<std::string> after;
        bool interjections;
        std::optional<std::string> next;
    };
    const Case cases[] = {
        {std::nullopt, false, "U1"},
        {"T9", false, "U1"},  // not a shown turn: from the start
        {"U1", false, "U4"},  // the hidden filler is passed over
        {"K2", false, "U4"},
        {"H3", false, "U1"},  // hidden, so not in the list: from the start
        {"K5", false, "U1"},  // the last turn wraps to the first
        {"U4", false, "U1"},
        {"U1", true, "H3"},   // shown with the interjections
        {"K2", true, "H3"},
        {"H3", true, "U4"},
    };
    for (const auto& c : cases) {
        // Set for each case, because the setting stays on the session and decides which of the two
        // lists is searched.
        session.setShowsShortInterjections(c.interjections);
        const auto next = session.shown().nextUncertain(c.after);
        EXPECT_EQ(next ? std::optional<std::string>(next->id) : std::nullopt, c.next)
            << c.after.value_or("none") << (c.interjections ? " with interjections" : "");
    }
}

// The round includes the turn it started from, as its last stop. So U2 is found again when nothing
// else is uncertain, and a review without uncertain turns gives nothing instead of going round for
// ever.
TEST(ReviewSessionTurns, NextUncertainGivesTheOnlyUncertainTurnAfterItself) {
    SpokenReview review({{.id = "K1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two"},
                         {.id = "U2", .start = 5, .end = 8, .speakerID = "S1", .words = "three four", .score = 0.1},
                         {.id = "K3", .start = 10, .end = 13, .speakerID = "S1", .words = "five six"}});
    ReviewSession& session = review.open();
    EXPECT_EQ(session.shown().nextUncertain(std::string("U2"))->id, "U2");

    SpokenReview sure({{.id = "K1", .start = 0, .end = 3, .speakerID = "S1", .words = "one two"}});
    EXPECT_FALSE(sure.open().shown().nextUncertain(std::nullopt)) << "no uncertain turn";
}

TEST(ReviewSessionTurns, SampleClipsComeFromTheLongestTurnsAloneOfTheSpeaker) {
    SpokenReview review({
        {.id = "A", .start = 100, .end = 110, .speakerID = "S1", .words = "a b c d e f"},
        {.id = "B", .start = 120, .end = 122, .speakerID = "S1", .words = "g h"},
        {.id = "C", .start = 130, .end = 136, .speakerID = "S1", .words = "i j k"},
        {.id = "D", .start = 140, .end = 149, .speakerID = "S1", .words = "l m n", .overlap = true},
        {.id = "E", .start = 150, .end = 152, .speakerID = "S1", .words = "o p"},
        {.id = "F", .start = 160, .end = 170, .speakerID = "S2", .words = "q r s", .overlap = true},
        {.id = "G", .start = 180, .end = 181, .speakerID = "S3", .words = "t u"},
        {.id = "H", .start = 190, .end = 191, .speakerID = "S3", .words = "v w"},
    });
    ReviewSession& session = review.open();
    // The longest first; B and E are equally long and keep their order; at
    // most three; D overlaps.
    EXPECT_EQ(session.shown().sampleClips("S1"), (std::vector<Clip>{{100.25, 104.25}, {130.25, 134.25}, {120, 122}}));
    EXPECT_TRUE(session.shown().sampleClips("S2").empty()) << "its only turn overlaps";
    EXPECT_EQ(session.shown().sampleClips("S3"), (std::vector<Clip>{{180, 181}, {190, 191}}));
    EXPECT_TRUE(session.shown().sampleClips("S9").empty());
}

// For A, 4 s from 10.25 would end at 14.25, past the turn's end at 14.1, so the clip stops there
// and lasts 3.85 s. B isn't longer than 4 s, so it isn't moved in by 0.25 s either.
TEST(ReviewSessionTurns, ClipsOfTurnsJustOverFourSecondsEndWithTheTurn) {
    SpokenReview review({{.id = "A", .start = 10, .end = 14.1, .speakerID = "S1", .words = "a b"},
                         {.id = "B", .start = 20, .end = 24, .speakerID = "S1", .words = "c d"}});
    ReviewSession& session = review.open();
    const auto clips = session.shown().sampleClips("S1");
    ASSERT_EQ(clips.size(), 2U);
    EXPECT_DOUBLE_EQ(clips[0].start, 10.25);
    EXPECT_DOUBLE_EQ(clips[0].end, 14.1);
    EXPECT_EQ(clips[1], (Clip{20, 24})) << "exactly 4 s: the whole turn";
}

TEST(ReviewSessionTurns, SampleClipsLeaveOutTurnsWithoutALength) {
    SpokenReview review({{.id = "A", .start = 10, .end = 12, .speakerID = "S1", .words = "a b"},
                         {.id = "B", .start = 20, .end = 22, .speakerID = "S1", .words = "c d"}});
    ReviewSession& session = review.open();
    SpeakerProjection shown = *session.state().projection;
    // A turn that ends where it starts has nothing to play, so it must not yield an empty clip.
    shown.turns[0].end = shown.turns[0].start;
    session.show(shown);
    EXPECT_EQ(session.shown().sampleClips("S1"), (std::vector<Clip>{{20, 22}}));
}

// At most two texts are given, the longest turn's first, judged by time and not by words: B lasts
// 20 s, D 5 s, and C with 1 s is left out. White space is reduced to single spaces and trimmed,
// and the result is cut to 60 characters.
TEST(ReviewSessionTurns, PreviewsAreTheLongestTurnsTextsMadeSingleSpacedAndShort) {
    SpokenReview review({
        {.id = "B", .start = 40, .end = 60, .speakerID = "S1",
         .words = "Thirty words of something said at length by the first speaker about the plans for next week"},
        {.id = "C", .start = 70, .end = 71, .speakerID = "S1", .words = "short"},
        {.id = "D", .start = 80, .end = 85, .speakerID = "S1", .words = "middle one"},
        {.id = "E", .start = 90, .end = 92, .speakerID = "S2", .words = "Ééé"},
    });
    ReviewSession& session = review.open();
    // D's text as a word edit could leave it, with runs of white space.
    ReviewSession::CachedText& d = session.turnCaches().textEntry("D");
    // The spans must match the turn's, or the text set next would be taken as stale and worked out
    // again from the words.
    d.spans = session.shown().turn("D")->spans;
    d.text = "  middle\n\t one\u2003 ";
    const auto previews = session.shown().previews("S1");
    ASSERT_EQ(previews.size(), 2U);
    EXPECT_EQ(previews[0], "Thirty words of something said at length by the first speake");
    EXPECT_EQ(Graphemes::count(previews[0]), 60U);
    EXPECT_EQ(previews[1], "middle one");
    EXPECT_EQ(session.shown().previews("S2"), std::vector<std::string>{"Ééé"});
    EXPECT_TRUE(session.shown().previews("S9").empty());
}

TEST(ReviewSessionTurns, PreviewsCutAtWholeCharacters) {
    // 59 letters, then "e" with a combining acute accent, then more.
    const std::string words = std::string(59, 'x') + "e\u0301tc";
    SpokenReview review({{.id = "A", .start = 0, .end = 5, .speakerID = "S1", .words = words}});
    ReviewSession& session = review.open();
    // The accented letter is the 60th character but takes two code points. A cut at 60 code points
    // or bytes would keep the "e" and lose its accent.
    EXPECT_EQ(session.shown().previews("S1"), std::vector<std::string>{std::string(59, 'x') + "e\u0301"});
}

// A turn without text doesn't use up one of the two places: A is passed over, B and C fill them,
// and D is still left out.
TEST(ReviewSessionTurns, PreviewsPassOverTheLongestTurnWhenItsTextIsEmpty) {
    SpokenReview review({{.id = "A", .start = 0, .end = 30, .speakerID = "S1", .words = "gone words"},
                         {.id = "B", .start = 40, .end = 45, .speakerID = "S1", .words = "kept"},
                         {.id = "C", .start = 50, .end = 52, .speakerID = "S1", .words = "also kept"},
                         {.id = "D", .start = 60, .end = 61, .speakerID = "S1", .words = "third"}});
    ReviewSession& session = review.open();
    SpeakerProjection shown = *session.state().projection;
    shown.turns[0].spans = {WordSpan{"seg-A", 0, 0}};  // its words moved away
    session.show(shown);
    EXPECT_EQ(session.shown().previews("S1"), (std::vector<std::string>{"kept", "also kept"}));
}

}  // namespace ReviewSessionTurnsTests
}  // namespace auren
