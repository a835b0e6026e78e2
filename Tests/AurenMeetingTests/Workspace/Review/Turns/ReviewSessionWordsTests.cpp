/*
 * Checks how a review session turns a turn's word spans and its segments' fixes into shown words
 * with marks and revert flags, and which edits and reverts of those words it refuses. Most tests
 * build a Standup, change its snapshot through fix(), spans() or fixedFrom(), and then ask
 * session->shown() or session->wordRefusals(); two tests call the static ReviewWordEditRules
 * directly. Refusals depend on checks handed over by checksReady(), so that call comes after the
 * change it is meant to judge. Word lists and refusal answers are cached, and some tests bypass
 * adopt() on purpose to see a cached value survive.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"
#include "Workspace/Review/SpokenReview.hpp"

namespace auren {
namespace ReviewSessionWordsTests {

using Checks = ReviewSession::WordChecks;
using Kind = TranscriptWordFixKind;
using testsupport::SpokenReview;
using testsupport::SpokenTurn;

// These sentences are compared whole with the message of the thrown error or the returned refusal,
// so a change of wording in the session has to be made here too.
constexpr const char* wordsGone = "Those words are no longer in the transcript; reload and try again.";
constexpr const char* twoSegments = "Words of two segments cannot be edited together yet; edit each part on its own.";
constexpr const char* echoBetween = "Words hidden as echo lie between these words; edit them one at a time.";
constexpr const char* notShown = "Some of these words are not shown (hidden as echo); edit the words you see.";
constexpr const char* twoTurns = "Words of two turns cannot be edited together yet; edit each turn's words on its own.";
constexpr const char* overlapping =
    "These words belong to overlapping speaker turns, so they cannot be edited together here yet; edit words that "
    "belong to the same turns.";
constexpr const char* notFixed = "That word was not fixed automatically.";

// The tests address words by their index in these sentences: in T1 "Kubernetes" is 3 and "Friday"
// is 6, in T2 "the" is 2 and "dashboards" is 3, in T3 "restart" is 3. Rewording a turn shifts the
// expected refs, ranges and counts.
std::vector<SpokenTurn> standup() {
    return {
        {.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we shipped the Kubernetes upgrade on Friday"},
        {.id = "T2", .start = 4, .end = 7, .speakerID = "S2", .words = "great did the dashboards come back"},
        {.id = "T3", .start = 7, .end = 9, .speakerID = "S1", .words = "yes after a restart"},
    };
}

// The range is half-open, so fixOf(4, 6, ...) covers words 4 and 5. heardWords stays unset unless
// a test gives it, which is not the same as a count of 0.
TranscriptWordFix fixOf(std::int64_t first, std::int64_t end, std::string heard, Kind kind,
                        std::optional<std::int64_t> heardWords = std::nullopt) {
    TranscriptWordFix fix;
    fix.first = first;
    fix.end = end;
    fix.heard = std::move(heard);
    fix.kind = std::move(kind);
    fix.heardWords = heardWords;
    return fix;
}

// The stand-up labelled S1, S2, S1 and opened as a review; each turn's words
// are a segment of their own ("seg-T1" ...). Fixes and spans are changed in
// the adopted snapshot and the shown labels alike, as a reread would bring
// them.
struct Standup {
    // Must stay declared before `session`: members are initialised in declaration order, and the
    // pointer is taken from review.open().
    SpokenReview review{standup()};
    ReviewSession* session = &review.open();

    ReviewSession::State& state() { return session->state(); }

    ReviewEditQueue& editQueue() { return session->editQueue(); }
    // Hands out a reference into the snapshot itself. A change made through it reaches the
    // session's segment index only after adopt(). An unknown id throws, so a mistyped id fails the
    // test instead of changing nothing.
    TranscriptSegment& segment(const std::string& id) {
        for (TranscriptSegment& segment : state().snapshot.transcript.segments) {
            if (segment.id == id) return segment;
        }
        throw AurenError::invalidInput("no segment " + id);
    }
    // Takes the changed transcript in, as adopting a snapshot does.
    void adopt() {
        // The index is built from the transcript and does not follow later changes to it, so it is
        // rebuilt first. The word lists and refusal answers worked out from the old words are then
        // dropped; otherwise a list whose spans did not change would be served again without the
        // new fix.
        state().segments = ReviewReading::segmentIndex(state().snapshot.transcript);
        session->turnCaches().forgetWords();
        session->wordCheckReads().forgetAnswers();
    }
    void fix(const std::string& segmentID, std::vector<TranscriptWordFix> fixes) {
        segment(segmentID).fixes = std::move(fixes);
        adopt();
    }
    // Replaces the spans of one turn in a copy of the projection and stores that copy as the
    // snapshot's, the saved and the shown labels, so that the three agree. No cache is cleared
    // here: a word list is worked out again because its turn's spans differ.
    void spans(const std::string& turnID, std::vector<WordSpan> spans) {
        SpeakerProjection labels = *state().projection;
        for (ProjectedTurn& turn : labels.turns) {
            if (turn.id == turnID) turn.spans = spans;
        }
        state().snapshot.projection = labels;
        state().savedProjection = labels;
        session->show(labels);
    }
    // T2 says only "great did the"; T3 begins with "dashboards come back".
    void shareSegmentOfT2() {
        // Spans are half-open too: T2 keeps words 0 to 2 of its segment, and T3 gets words 3 to 5
        // followed by its own four, seven in all. Word 3 of "seg-T2" is therefore the first word
        // of T3.
        spans("T2", {{"seg-T2", 0, 3}});
        spans("T3", {{"seg-T2", 3, 6}, {"seg-T3", 0, 4}});
    }
    // The transcript shown was fixed from the stand-up as heard, where the
    // words of turn `turnID` were `words`; the checks read that revision.
    void fixedFrom(const std::string& turnID, const std::string& words) {
        // Only prepares the base revision and points the transcript at it by the id "TR0". The
        // checks see the base once checksReady() passes it on, so call that afterwards.
        std::vector<SpokenTurn> heard = standup();
        for (SpokenTurn& turn : heard) {
            if (turn.id == turnID) turn.words = words;
        }
        base = testsupport::spokenTranscript(heard);
        base->id = "TR0";
        state().snapshot.transcript.fixedFrom = "TR0";
    }
    std::optional<Transcript> base;
    // Delivers checks under the key of the snapshot as it is now, with whatever base is set at
    // this moment. Dropping the kept answers makes the next question run against these checks
    // instead of repeating an earlier result.
    void checksReady(std::optional<std::string> revertRefusal = std::nullopt) {
        session->wordCheckReads().take(Checks{
            .key = Checks::keyOf(state().snapshot), .base = base, .revertRefusal = std::move(revertRefusal)});
        session->wordCheckReads().forgetAnswers();
    }
    ProjectedTurn turn(const std::string& id) { return *session->shown().turn(id); }
};

std::vector<std::string> shownOf(const std::vector<ReviewWord>& words) {
    std::vector<std::string> shown;
    for (const ReviewWord& word : words) shown.push_back(word.shown);
    return shown;
}

TEST(ReviewSessionWords, EachWordShowsTheAutomaticFixUnderItAndMayRevertIt) {
    Standup standup;
    const TranscriptWordFix kubernetes = fixOf(3, 4, "cubernetes", Kind::correction);
    const TranscriptWordFix friday = fixOf(6, 7, "friday", Kind::term);
    standup.fix("seg-T1", {kubernetes, friday});

    const std::vector<ReviewWord> words = standup.session->shown().words("T1");
    ASSERT_EQ(words.size(), 7U);
    EXPECT_EQ(shownOf(words),
              (std::vector<std::string>{"we", "shipped", "the", "Kubernetes", "upgrade", "on", "Friday"}));
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Refs count from the start of the segment, and a word without a fix is revertible as
        // well: the flag turns false only for a mark that may not be undone from this turn.
        EXPECT_EQ(words[i].ref, (WordRef{"seg-T1", static_cast<std::int64_t>(i)}));
        EXPECT_TRUE(words[i].revertible) << i;
    }
    EXPECT_EQ(words[3].fix, kubernetes);
    EXPECT_EQ(words[6].fix, friday);
    EXPECT_EQ(words[0].fix, std::nullopt);
    EXPECT_EQ(words[3].text, "Kubernetes");
    EXPECT_DOUBLE_EQ(words[0].start, 0);
    EXPECT_EQ(standup.session->shown().words("T9"), std::vector<ReviewWord>{}) << "an unknown turn";
}

TEST(ReviewSessionWords, SpansThatCannotBeReadAreSkippedAndDamagedSegmentsShowNoMarks) {
    Standup standup;
    standup.fix("seg-T1", {fixOf(3, 4, "cubernetes", Kind::correction)});
    // Of these five spans only the second and fourth give words: 0 and 1, then 3. The span 4 to 9
    // of "seg-T2" is dropped whole, not cut at the end, although words 4 and 5 of that six-word
    // segment exist.
    standup.spans("T1", {{"seg-gone", 0, 2}, {"seg-T1", 0, 2}, {"seg-T2", 4, 9}, {"seg-T1", 3, 4}, {"seg-T1", 2, 2}});
    std::vector<ReviewWord> words = standup.session->shown().words("T1");
    std::vector<WordRef> refs;
    for (const ReviewWord& word : words) refs.push_back(word.ref);
    EXPECT_EQ(refs, (std::vector<WordRef>{{"seg-T1", 0}, {"seg-T1", 1}, {"seg-T1", 3}}))
        << "a missing segment, a span past the words and an empty span give nothing";
    ASSERT_EQ(words.size(), 3U);
    EXPECT_TRUE(words[2].fix);

    // The stored word no longer says what the text says there.
    standup.segment("seg-T1").words[3].text = "Kubernetis";
    // The segment's text still says "Kubernetes" while its word 3 now says "Kubernetis", which
    // makes the segment damaged. Without adopting, the cached list with the mark on word 3 would
    // come back, as the spans are the same.
    standup.adopt();
    words = standup.session->shown().words("T1");
    ASSERT_EQ(words.size(), 3U) << "the words still show";
    for (const ReviewWord& word : words) {
        EXPECT_EQ(word.fix, std::nullopt);
        EXPECT_TRUE(word.revertible);
    }
}

TEST(ReviewSessionWords, AReviewEditShowsOnlyWhenItChangedTheWords) {
    struct Case {
        const char* name;
        std::string heard;
        bool marked;
    };
    // The heard words are compared with the shown "come back". Differences in whitespace do not
    // count, a difference in case does. The edit covers words 4 and 5, so both carry the mark and
    // word 3 never does.
    for (const Case& c : std::vector<Case>{{"same words, other spacing", "come  back\n", false},
                                           {"same words", "come back", false},
                                           {"other words", "came back", true},
                                           {"other case", "Come back", true}}) {
        Standup standup;
        const TranscriptWordFix edit = fixOf(4, 6, c.heard, Kind::reviewEdit);
        standup.fix("seg-T2", {edit});
        const std::vector<ReviewWord> words = standup.session->shown().words("T2");
        ASSERT_EQ(words.size(), 6U) << c.name;
        EXPECT_EQ(words[4].fix.has_value(), c.marked) << c.name;
        EXPECT_EQ(words[5].fix.has_value(), c.marked) << c.name;
        EXPECT_EQ(words[3].fix, std::nullopt) << c.name;
        if (c.marked) EXPECT_EQ(words[4].fix, edit) << c.name;
    }

    Standup others;
    // Live corrections and review reverts put no mark under a word, even though "yeah" differs
    // from the shown "yes".
    others.fix("seg-T3", {fixOf(0, 1, "yeah", Kind::liveCorrection), fixOf(3, 4, "re start", Kind::reviewRevert)});
    for (const ReviewWord& word : others.session->shown().words("T3")) EXPECT_EQ(word.fix, std::nullopt) << word.shown;
}

TEST(ReviewSessionWords, AReviewEditMayBeRevertedOnlyWhenItsWordsAreAllThisTurns) {
    struct Case {
        const char* name;
        TranscriptWordFix edit;
        bool revertible;
    };
    // With the shared segment, word 3 belongs to T3 and word 2 to T2. The fix over 3 to 4 lies
    // wholly in T3; the one over 2 to 4 also takes in "the" of T2.
    for (const Case& c : std::vector<Case>{
             {"inside the later turn", fixOf(3, 4, "dash boards", Kind::reviewEdit, 2), true},
             {"reaching back into the earlier turn", fixOf(2, 4, "a dash boards", Kind::reviewEdit, 3), false}}) {
        Standup standup;
        standup.shareSegmentOfT2();
        standup.fix("seg-T2", {c.edit});
        const std::vector<ReviewWord> later = standup.session->shown().words("T3");
        ASSERT_EQ(later.size(), 7U) << c.name;
        EXPECT_EQ(later[0].ref, (WordRef{"seg-T2", 3}));
        EXPECT_EQ(later[0].fix, c.edit) << c.name;
        EXPECT_EQ(later[0].revertible, c.revertible) << c.name;
        EXPECT_TRUE(later[1].revertible) << c.name << ": a word without a mark";
        const std::vector<ReviewWord> earlier = standup.session->shown().words("T2");
        ASSERT_EQ(earlier.size(), 3U);
        // The mark that crosses the border shows in both turns, and neither of them may revert it.
        if (!c.revertible) {
            EXPECT_EQ(earlier[2].fix, c.edit) << c.name;
            EXPECT_FALSE(earlier[2].revertible) << c.name;
        }
    }
}

TEST(ReviewSessionWords, AWordWhoseStretchOfTextIsEmptyShowsItsOwnTextTrimmed) {
    Standup standup;
    // The recognizer's blank token between "after" and "a".
    TranscriptSegment& segment = standup.segment("seg-T3");
    segment.text = "yes after  a restart";
    // The last two numbers before the nullopt are each word's offset and length in the text:
    // "after" covers 4 to 8, the blank token the space at 9, and "a" stands at 11 after a second
    // space.
    segment.words = {TimedWord{"yes", 7.0, 7.3, 0, 3, std::nullopt}, TimedWord{"after", 7.4, 7.7, 4, 5, std::nullopt},
                     TimedWord{" ", 7.7, 7.8, 9, 1, std::nullopt}, TimedWord{"a", 7.8, 7.9, 11, 1, std::nullopt},
                     TimedWord{"restart", 8.0, 8.6, 13, 7, std::nullopt}};
    standup.spans("T3", {{"seg-T3", 0, 5}});
    standup.adopt();
    // Makes sure the offsets fit the text, so that the empty word comes from trimming the blank
    // token and not from the handling of damaged segments.
    ASSERT_FALSE(TranscriptWordEdit::isDamaged(segment));
    const std::vector<ReviewWord> words = standup.session->shown().words("T3");
    EXPECT_EQ(shownOf(words), (std::vector<std::string>{"yes", "after", "", "a", "restart"}));
}

TEST(ReviewSessionWords, WordListsAreKeptWhileTheTurnsSpansStayTheSame) {
    Standup standup;
    const std::vector<ReviewWord> first = standup.session->shown().words("T1");
    ASSERT_EQ(first.size(), 7U);
    // Sets the fix without adopt() and rebuilds only the index, so the word list cache is left as
    // it was. The unchanged result below can then come only from that cache, which is keyed by the
    // turn's spans.
    standup.segment("seg-T1").fixes = std::vector<TranscriptWordFix>{fixOf(3, 4, "cubernetes", Kind::correction)};
    standup.state().segments = ReviewReading::segmentIndex(standup.state().snapshot.transcript);
    EXPECT_EQ(standup.session->shown().words("T1"), first) << "the cached list, spans unchanged";
    EXPECT_EQ(standup.session->turnCaches().wordLists().at("T1").spans, standup.turn("T1").spans);

    standup.spans("T1", {{"seg-T1", 2, 7}});
    const std::vector<ReviewWord> narrowed = standup.session->shown().words("T1");
    ASSERT_EQ(narrowed.size(), 5U);
    // The narrowed span starts at word 2, so index 1 is word 3, "Kubernetes", and the fix set
    // earlier without clearing the cache now shows.
    EXPECT_TRUE(narrowed[1].fix) << "worked out again for the new spans";
}

TEST(ReviewSessionWords, ShownTextNeedsConsecutiveWordsOfOneKnownSegment) {
    Standup standup;
    struct Case {
        const char* name;
        std::vector<WordRef> refs;
        std::optional<std::string> shown;
    };
    // Refs are put in order before they are joined, so 4 and 3 read "Kubernetes upgrade". A
    // repeated word counts as not consecutive, and index 4 of the four-word "seg-T3" is one past
    // its end.
    for (const Case& c : std::vector<Case>{
             {"in any order", {{"seg-T1", 4}, {"seg-T1", 3}}, "Kubernetes upgrade"},
             {"one word", {{"seg-T3", 3}}, "restart"},
             {"no refs", {}, std::nullopt},
             {"two segments", {{"seg-T1", 6}, {"seg-T2", 0}}, std::nullopt},
             {"a gap", {{"seg-T1", 3}, {"seg-T1", 5}}, std::nullopt},
             {"one word twice", {{"seg-T1", 3}, {"seg-T1", 3}}, std::nullopt},
             {"a missing segment", {{"seg-gone", 0}}, std::nullopt},
             {"past the words", {{"seg-T3", 4}}, std::nullopt}}) {
        EXPECT_EQ(standup.session->shown().shownText(c.refs), c.shown) << c.name;
    }
}

TEST(ReviewSessionWords, TheEditOfASelectionRefusesWhatTheSaveCouldNotCarryOut) {
    struct Case {
        const char* name;
        std::vector<WordRef> refs;
        const char* refusal;
        bool shared = false;  // T3 begins with words of T2's segment
    };
    // The cases also fix the order of the refusals: "Friday" is hidden in the second case too, yet
    // the two segments are named first. In the last case only word 2 is selected, but the fix over
    // 2 to 4 widens the edit to word 3, which T3 holds; selecting 2 and 3 outright gives the
    // two-turns sentence instead.
    const std::vector<Case> cases{
        {"no words", {}, wordsGone},
        {"words of two segments", {{"seg-T1", 6}, {"seg-T2", 0}}, twoSegments},
        {"words 3 and 5", {{"seg-T1", 3}, {"seg-T1", 5}}, echoBetween},
        {"one word twice", {{"seg-T1", 3}, {"seg-T1", 3}}, echoBetween},
        {"a segment no longer there", {{"seg-gone", 0}}, wordsGone},
        {"words hidden as echo", {{"seg-T1", 6}}, notShown},
        {"words of two turns", {{"seg-T2", 2}, {"seg-T2", 3}}, twoTurns, true},
        {"a fix reaching into the next turn", {{"seg-T2", 2}}, overlapping, true},
    };
    for (const Case& c : cases) {
        Standup standup;
        standup.spans("T1", {{"seg-T1", 0, 6}});  // "Friday" was heard as echo
        if (c.shared) standup.shareSegmentOfT2();
        standup.fix("seg-T2", {fixOf(2, 4, "a dash boards", Kind::reviewEdit, 3)});
        try {
            standup.session->shown().wordEditRequest(c.refs, "typed", false);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const AurenError& error) {
            EXPECT_EQ(error.kind(), AurenError::Kind::invalidInput) << c.name;
            EXPECT_EQ(error.message(), c.refusal) << c.name;
        }
    }
}

TEST(ReviewSessionWords, TheEditOfASelectionSpansItsWordsAndPassesTheSeenChecksRefusalOn) {
    Standup standup;
    // The refs arrive as 6, 4, 5 and become the half-open range 4 to 7, from the smallest index to
    // one past the largest.
    const auto target =
        standup.session->shown().wordEditRequest({{"seg-T1", 6}, {"seg-T1", 4}, {"seg-T1", 5}}, "on Monday", true);
    EXPECT_EQ(target.request, (TranscriptWordEdit::Request{.segmentID = "seg-T1",
                                                           .first = 4,
                                                           .end = 7,
                                                           .text = "on Monday",
                                                           .verbatim = true,
                                                           .restoresRemoved = false}));
    EXPECT_EQ(target.segment, standup.state().segments.at("seg-T1"));

    // Hides "Friday", so the request below would be refused as not shown if the caller's check did
    // not run first. The check's error has to come out as it was thrown, and `seen` shows that it
    // ran once, with the segment of the selected word.
    standup.spans("T1", {{"seg-T1", 0, 6}});
    const AurenError changed = AurenError::unavailable("Those words changed while you typed.");
    std::vector<std::string> seen;
    try {
        standup.session->shown().wordEditRequest({{"seg-T1", 6}}, "Monday", false,
                                                  [&](const TranscriptSegment& segment) {
                                                      seen.push_back(segment.id);
                                                      throw changed;
                                                  });
        ADD_FAILURE() << "not refused";
    } catch (const AurenError& error) {
        EXPECT_EQ(error, changed) << "unchanged, and before the hidden word is refused";
    }
    EXPECT_EQ(seen, std::vector<std::string>{"seg-T1"});
}

TEST(ReviewSessionWords, TakingInMarksWidensToWholeSoundFixes) {
    TranscriptSegment segment = testsupport::spokenSegment(
        "seg-1", "mic", {{"we", 0}, {"moved", 1}, {"the", 2}, {"launch", 3}, {"to", 4}, {"next", 5}, {"week", 6}});
    struct Case {
        const char* name;
        std::vector<TranscriptWordFix> fixes;
        std::vector<std::int64_t> words;
        HalfOpenRange range;
    };
    // A selection grows until no sound fix is cut. From word 2 the fix 1 to 5 gives 1 to 5, which
    // now overlaps 4 to 6 and ends as 1 to 6; that fix stands first in the list, so one pass in
    // list order would miss it. A fix from 3 only touches the range 1 to 3 and is left out. Fixes
    // with 0 heard words, with more heard words than "mv" has units, or ending past the seven
    // words are ignored.
    for (const Case& c : std::vector<Case>{
             {"no words", {fixOf(1, 3, "move the", Kind::correction)}, {}, {0, 0}},
             {"no fixes", {}, {4, 2}, {2, 5}},
             {"inside one mark", {fixOf(1, 4, "move da lunch", Kind::term)}, {2}, {1, 4}},
             {"one mark leads to the next",
              {fixOf(4, 6, "two next", Kind::reviewEdit, 2), fixOf(1, 5, "moved the launch too", Kind::correction)},
              {2},
              {1, 6}},
             {"a mark that only touches", {fixOf(3, 5, "lunch to", Kind::correction)}, {1, 2}, {1, 3}},
             {"no heard words", {fixOf(1, 3, "move the", Kind::correction, 0)}, {2}, {2, 3}},
             {"more heard words than units", {fixOf(1, 3, "mv", Kind::correction, 3)}, {2}, {2, 3}},
             {"past the words", {fixOf(5, 9, "next week then", Kind::correction)}, {6}, {6, 7}}}) {
        segment.fixes = c.fixes;
        EXPECT_EQ(ReviewWordEditRules::takingInMarks(c.words, segment), c.range) << c.name;
    }
}

TEST(ReviewSessionWords, ThePlaceholderAlwaysChangesTheWords) {
    const TranscriptSegment segment =
        testsupport::spokenSegment("seg-1", "mic", {{"x", 0}, {"marks", 1}, {"the", 2}, {"spot", 3}});
    // The placeholder is "x" unless the words in the range already read exactly "x", when it is
    // "y". "x marks" differs from "x", so it gets "x" again.
    EXPECT_EQ(ReviewWordEditRules::placeholder(segment, 0, 1), "y");
    EXPECT_EQ(ReviewWordEditRules::placeholder(segment, 0, 2), "x");
    EXPECT_EQ(ReviewWordEditRules::placeholder(segment, 3, 4), "x");
    EXPECT_EQ(ReviewWordEditRules::placeholder(segment, 5, 6), "x") << "no shown text";
}

TEST(ReviewSessionWords, AnEditRefusalIsDryRunOnceAgainstTheSavedTranscriptOnceTheChecksAreReady) {
    Standup standup;
    auto& state = standup.state();
    const std::vector<WordRef> live{{"seg-T3", 0}};
    standup.fix("seg-T3", {fixOf(0, 1, "yeah", Kind::liveCorrection)});
    // No refusal here means only that nothing can be said yet. It is not kept as an answer, so the
    // same question is really worked out once the checks arrive.
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal(live), std::nullopt) << "the checks are not ready";
    EXPECT_TRUE(standup.session->wordCheckReads().answers().empty());

    standup.checksReady();
    const std::string liveRefusal = TranscriptWordEdit::liveCorrected().message();
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal(live), liveRefusal);
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal({{"seg-T1", 1}}), std::nullopt);
    // An empty selection gives no refusal here, whereas wordEditRequest() throws for it.
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal({}), std::nullopt);
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal({{"seg-T1", 3}, {"seg-T1", 5}}), echoBetween);
    // The literal is split because a hex escape takes in every hex digit that follows: "\x1f0"
    // would be read as one escape, not as the separator and a zero.
    const std::string editKey = "edit\x1fseg-T3\x1f" "0\x1f" "0\x1f" "1";
    ASSERT_TRUE(standup.session->wordCheckReads().answers().count(editKey));
    EXPECT_EQ(standup.session->wordCheckReads().answers().at(editKey), liveRefusal);
    ASSERT_TRUE(standup.session->wordCheckReads().answers().count("edit\x1fseg-T1\x1f" "1\x1f" "1\x1f" "1"));
    EXPECT_EQ(standup.session->wordCheckReads().answers().at("edit\x1fseg-T1\x1f" "1\x1f" "1\x1f" "1"), std::nullopt) << "no refusal is kept too";

    // The live correction goes from the saved transcript: the answer stays
    // until new checks arrive.
    state.snapshot.transcript.segments[2].fixes.reset();
    // Rebuilds the index but leaves the kept answers alone, so the next question still gets the
    // old refusal. checksReady() then clears it and the answer becomes none.
    state.segments = ReviewReading::segmentIndex(state.snapshot.transcript);
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal(live), liveRefusal);
    standup.checksReady();
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal(live), std::nullopt);

    // A transcript fixed from a revision the checks could not read.
    state.snapshot.transcript.fixedFrom = "TR0";
    // No base was set in this test, so the checks arrive without the revision the transcript
    // names, and the refusal says so.
    standup.checksReady();
    EXPECT_EQ(standup.session->wordRefusals().wordEditRefusal(live), ReviewSession::baseUnreadable.message());
}

TEST(ReviewSessionWords, ARevertRefusalDryRunsTheFixUnderTheWord) {
    struct Case {
        const char* name;
        std::vector<TranscriptWordFix> fixes;
        WordRef word;
        std::optional<std::string> checksRefusal;
        std::optional<std::string> answer;
        bool fixed = false;  // "Kubernetes" was heard as "cubernetes"
    };
    const TranscriptWordFix kubernetes = fixOf(3, 4, "cubernetes", Kind::correction);
    // noRevertPlan stops a correction but not the review edit in the last case, which has no
    // refusal under the same checks. In "no fix" word 2 lies just before the fix over 3 to 4, and
    // live corrections and review reverts do not count as automatic fixes.
    for (const Case& c : std::vector<Case>{
             {"a correction", {kubernetes}, {"seg-T1", 3}, std::nullopt, std::nullopt, true},
             {"a correction while reverting cannot keep the labels",
              {kubernetes},
              {"seg-T1", 3},
              Checks::noRevertPlan,
              Checks::noRevertPlan,
              true},
             {"no fix", {kubernetes}, {"seg-T1", 2}, std::nullopt, notFixed},
             {"only other kinds",
              {fixOf(0, 1, "wee", Kind::liveCorrection), fixOf(1, 2, "shipped", Kind::reviewRevert)},
              {"seg-T1", 1},
              std::nullopt,
              notFixed},
             {"a segment no longer there", {}, {"seg-gone", 0}, std::nullopt, notFixed},
             {"a review edit", {fixOf(4, 6, "upgrade in", Kind::reviewEdit, 2)}, {"seg-T1", 5},
              Checks::noRevertPlan, std::nullopt}}) {
        Standup standup;
        if (c.fixed) standup.fixedFrom("T1", "we shipped the cubernetes upgrade on Friday");
        standup.fix("seg-T1", c.fixes);
        EXPECT_EQ(standup.session->wordRefusals().revertRefusal(c.word), std::nullopt)
            << c.name << ": the checks are not ready";
        standup.checksReady(c.checksRefusal);
        EXPECT_EQ(standup.session->wordRefusals().revertRefusal(c.word), c.answer) << c.name;
        const std::string key = "revert\x1f" + c.word.segmentID + "\x1f" + std::to_string(c.word.word);
        ASSERT_TRUE(standup.session->wordCheckReads().answers().count(key)) << c.name;
        // An answer of no refusal is stored as an entry holding nullopt, which is why the key's
        // presence is asserted separately.
        EXPECT_EQ(standup.session->wordCheckReads().answers().at(key), c.answer) << c.name;
    }
}

TEST(ReviewSessionWords, AWordUnderAReviewEditAndACorrectionIsAnsweredForTheReviewEdit) {
    // The review edit runs into words another turn holds, so editing it back
    // is refused; reverting the correction alone is let through.
    Standup standup;
    standup.shareSegmentOfT2();
    // Both fixes cover word 3 and the correction stands first in the list, so the answer follows
    // the kind of fix and not its position.
    standup.fix("seg-T2", {fixOf(3, 4, "dash boards", Kind::correction, 2),
                           fixOf(2, 4, "a dash boards", Kind::reviewEdit, 3)});
    standup.checksReady();
    const std::optional<std::string> answer = standup.session->wordRefusals().revertRefusal({"seg-T2", 3});
    EXPECT_EQ(answer, twoTurns);

    // With the review edit gone, the correction alone is judged against a base in which
    // "dashboards" was heard as two words, in line with its heardWords of 2.
    standup.fixedFrom("T2", "great did the dash boards come back");
    standup.fix("seg-T2", {fixOf(3, 4, "dash boards", Kind::correction, 2)});
    standup.checksReady();
    EXPECT_EQ(standup.session->wordRefusals().revertRefusal({"seg-T2", 3}), std::nullopt);
    standup.base.reset();  // the revision did not read
    // The transcript still names "TR0", but the checks now carry no base. They have to be handed
    // over again, since the earlier ones still hold it.
    standup.checksReady();
    EXPECT_EQ(standup.session->wordRefusals().revertRefusal({"seg-T2", 3}), ReviewSession::baseUnreadable.message());
}

}  // namespace ReviewSessionWordsTests
}  // namespace auren
