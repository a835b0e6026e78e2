/*
 * Drives the revert of one automatic word fix end to end and reads the result back from the
 * session: the transcript text, the journal, the head run and the turns. The tests start from a
 * heard revision and the revision fixed from it, with speaker turns labelled on the fixed one. A
 * revert publishes a new transcript and then moves the speaker head onto a run for it, so one test
 * stops it between those two steps and repairs the head afterwards. Refused calls are checked by
 * comparing the session's files before and after.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordFixRevert.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "Finishing/PostProcessing/ReviewSessionFixtures.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionWordFixRevertTests {

using testsupport::errorOf;
using ReviewSession = testsupport::EditedSession;
using testsupport::reviewNow;
using testsupport::reviewRevision;
using testsupport::reviewSegment;
using Details = std::map<std::string, std::string>;
using Kind = TranscriptWordFixKind;

// The range first..<end counts words in the fixed text, while heardWords counts the words that
// were heard there, so the two lengths may differ: 4..<6 with a count of 3 is two words standing
// for three.
TranscriptWordFix correction(std::int64_t first, std::int64_t end, std::string heard, std::int64_t heardWords) {
    return TranscriptWordFix{first, end, std::move(heard), Kind::correction, heardWords, std::nullopt};
}

// B1 heard "a b c d e f g h i"; R1, fixed from it, reads "A b c d X Y h i":
// "a" corrected to "A", and the three words "e f g" to the two words "X Y".
Transcript heard() { return reviewRevision("B1", {reviewSegment("seg-1", "a b c d e f g h i")}); }
// Passing nullopt gives a revision that carries fixes but names no transcript to take the heard
// words from, which a revert refuses.
Transcript fixed(std::optional<std::string> fixedFrom = "B1") {
    TranscriptSegment segment = reviewSegment("seg-1", "A b c d X Y h i");
    // Indices follow the fixed text: A is 0, b c d are 1 to 3, X and Y are 4 and 5, so the second
    // fix is 4..<6.
    segment.fixes = std::vector{correction(0, 1, "a", 1), correction(4, 6, "e f g", 3)};
    return reviewRevision("R1", {segment}, std::move(fixedFrom));
}

// R1 current, labelled by run-1: T1 (S1) words 0..<4, T2 (S2) words 4..<8.
struct Labelled {
    ReviewSession s;
    explicit Labelled(std::vector<Transcript> revisions = {heard(), fixed()}) : s(revisions) {
        // The turns meet at word 4, where the second fix starts, so the whole fix lies in T2 and a
        // change in its word count must leave T1 alone.
        s.label("run-1", "R1", {{"T1", "S1", 0, 4}, {"T2", "S2", 4, 8}});
    }
};

TEST(SessionWordFixRevert, PutsTheHeardWordsBackAndJournalsTheRevert) {
    Labelled l;
    // Word 5 is "Y", the second word of the fix; naming a word inside the range is enough to
    // revert all of 4..<6. "R1" and "run-1" are the transcript and run the caller expects to be
    // current.
    const auto outcome = SessionWordFixRevert::run({l.s.session(), WordRef{"seg-1", 5}, "R1", "run-1", reviewNow, {.env = testsupport::testEnv()}});
    // Two words give way to three, so the range grows from 4..<6 to 4..<7 and "h" moves from word
    // 6 to word 7.
    EXPECT_EQ(outcome.move, (ReviewWordMove{"seg-1", {4, 6}, {4, 7}}));
    ASSERT_TRUE(outcome.transcriptID);
    const std::string id = *outcome.transcriptID;
    EXPECT_EQ(l.s.current(), id);
    const Transcript reverted = l.s.transcript(id);
    // "A" stays, because the fix at word 0 was not the one asked for.
    EXPECT_EQ(reverted.segments[0].text, "A b c d e f g h i");
    // The base is still B1 and not R1, so the fix that is left keeps pointing at the transcript it
    // was heard in.
    EXPECT_EQ(reverted.fixedFrom, "B1");
    // The fix left keeps its count; the revert is marked, with the
    // transcript the head was on.
    EXPECT_EQ(l.s.events(), (std::vector<std::pair<std::string, Details>>{
                                {MeetingEventKind::wordsFixed,
                                 {{"transcriptID", id},
                                  {"base", "B1"},
                                  {"corrections", "1"},
                                  {"terms", "0"},
                                  {"asked", "0"},
                                  {"reverted", "1"},
                                  {"headFrom", "R1"}}}}));
    EXPECT_EQ(l.s.headRun(), outcome.runID);
    const DiarizationRun run = l.s.run(outcome.runID);
    EXPECT_EQ(run.transcriptID, id);
    // The heard words go to the turn that held the fix.
    ASSERT_EQ(run.turns.size(), 2U);
    EXPECT_EQ(run.turns[0].spans, (std::vector<WordSpan>{{"seg-1", 0, 4}}));
    // T2 held 4..<8 of eight words; with one word more in its fix it ends at 9, the new word
    // count.
    EXPECT_EQ(run.turns[1].spans, (std::vector<WordSpan>{{"seg-1", 4, 9}}));

    // The head is on the new words: nothing to repair, nothing written.
    const auto files = l.s.files();
    EXPECT_EQ(SessionWordFixRevert::repairCurrentHead(l.s.session(), "R1", "run-1", reviewNow, {}, {.env = testsupport::testEnv()}), std::nullopt);
    EXPECT_EQ(l.s.files(), files);
    // The word edit's repairs find the revert through its "headFrom".
    EXPECT_EQ(SessionWordEdit::editedEvent(id, l.s.session(), testsupport::testEnv()),
              (SessionWordEdit::EditedEvent{"R1", std::nullopt, false}));
}

TEST(SessionWordFixRevert, RefusesWhatItCannotRevertAndWritesNothing) {
    // "a   b" heard with an empty timed word over the spaces, fixed to "a X
    // b": the heard text to put back is white space alone.
    TranscriptSegment spaces = testsupport::trackSegment(
        "mic", 0, 3, "a   b",
        {TimedWord{"a", 0, 1, 0, 1, {}}, TimedWord{"", 1, 2, 1, 3, {}}, TimedWord{"b", 2, 3, 4, 1, {}}}, "seg-1");
    // "X" sits at offset 2 and "b" stays at 4, so both texts have three timed words at matching
    // indices.
    TranscriptSegment spaceFixed = testsupport::trackSegment(
        "mic", 0, 3, "a X b",
        {TimedWord{"a", 0, 1, 0, 1, {}}, TimedWord{"X", 1, 2, 2, 1, {}}, TimedWord{"b", 2, 3, 4, 1, {}}}, "seg-1");
    // The empty timed word counts as one heard word, so the count agrees with the base and the
    // blank text is what leaves nothing to put back.
    spaceFixed.fixes = std::vector{correction(1, 2, " ", 1)};
    struct Case {
        std::string name;
        std::vector<Transcript> revisions;
        WordRef word;
        std::string expectedTranscript;
        std::string expectedRun;
        std::string error;
    };
    // The last two rows use a word that can be reverted and change just the expected transcript or
    // run, so the stale expectation alone must cause the refusal. In the second row word 2 is "c",
    // which lies between the fixes 0..<1 and 4..<6.
    const std::vector<Case> cases{
        {"no revision it was fixed from", {fixed(std::nullopt)}, {"seg-1", 5}, "R1", "run-1",
         "That word fix no longer belongs to the current transcript."},
        {"a word no fix holds", {heard(), fixed()}, {"seg-1", 2}, "R1", "run-1",
         "That word was not fixed automatically."},
        {"the heard words cannot be put back",
         {reviewRevision("B1", {spaces}), reviewRevision("R1", {spaceFixed}, "B1")}, {"seg-1", 1}, "R1", "run-1",
         "That word fix cannot be matched to the original transcript."},
        {"another transcript", {heard(), fixed()}, {"seg-1", 5}, "R0", "run-1",
         "The transcript changed outside this window; reload and try again."},
        {"another run", {heard(), fixed()}, {"seg-1", 5}, "R1", "run-0",
         "The speaker labels changed outside this window; reload and try again."},
    };
    for (const auto& c : cases) {
        ReviewSession s(c.revisions);
        // These spans end at word 3, so they fit the three-word text as well as the eight-word
        // one.
        s.label("run-1", "R1", {{"T1", "S1", 0, 1}, {"T2", "S2", 1, 3}});
        // Taken after labelling, so a later difference can come from the revert alone.
        const auto files = s.files();
        EXPECT_EQ(errorOf([&] {
                      SessionWordFixRevert::run(
                          {s.session(), c.word, c.expectedTranscript, c.expectedRun, reviewNow, {.env = testsupport::testEnv()}});
                  }),
                  AurenError::invalidInput(c.error))
            << c.name;
        EXPECT_EQ(s.files(), files) << c.name;
    }
}

TEST(SessionWordFixRevert, AHeadLeftBehindIsRepairedLater) {
    Labelled l;
    std::string id;
    {
        // Throwing before the head step leaves the new transcript published while the head still
        // names the old run.
        const TranscriptPublisher::Steps failingHead{.env = testsupport::testEnv(), .beforeStep = [](TranscriptPublisher::Step step) {
            if (step == TranscriptPublisher::Step::head) throw AurenError::io("The disk is full.");
        }};
        try {
            SessionWordFixRevert::run({l.s.session(), WordRef{"seg-1", 4}, "R1", "run-1", reviewNow, failingHead});
            // FAIL returns from the test and does not throw, so the handler below cannot mistake
            // it for the expected error.
            FAIL() << "no error";
        } catch (const SessionWordFixRevert::IncompletePublication& incomplete) {
            EXPECT_EQ(incomplete.message(),
                      "The word fix was reverted, but the speaker head could not be published: The disk is full.");
            // The error carries the outcome, since the transcript did change and the caller needs
            // its id to go on.
            ASSERT_TRUE(incomplete.outcome() && incomplete.outcome()->transcriptID);
            id = *incomplete.outcome()->transcriptID;
        }
    }
    EXPECT_EQ(l.s.current(), id);
    // This is the state to repair: the current transcript is the reverted one, but run-1 labels
    // R1.
    EXPECT_EQ(l.s.headRun(), "run-1");
    EXPECT_EQ(SessionWordFixRevert::revertedFrom(id, l.s.session(), testsupport::testEnv()), "R1");

    struct Refusal {
        std::string transcript;
        std::string run;
        std::string error;
    };
    // A repair names the transcript the head was left on, not the reverted one, so passing the new
    // id is refused too. These calls come before the successful repair, which moves the head off
    // run-1.
    const std::vector<Refusal> refusals{
        {id, "run-1", "The reverted transcript is no longer current."},
        {"R0", "run-1", "The reverted transcript is no longer current."},
        {"R1", "run-0", "The speaker labels changed while they were being repaired."},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(errorOf([&] {
                      SessionWordFixRevert::repairCurrentHead(l.s.session(), r.transcript, r.run, reviewNow, {}, {.env = testsupport::testEnv()});
                  }),
                  AurenError::invalidInput(r.error))
            << r.transcript << " " << r.run;
    }
    // This succeeds with the ids from before the revert, which also shows that the refusals left
    // the head where it was.
    const auto repaired = SessionWordFixRevert::repairCurrentHead(l.s.session(), "R1", "run-1", reviewNow, {}, {.env = testsupport::testEnv()});
    ASSERT_TRUE(repaired);
    EXPECT_EQ(l.s.headRun(), *repaired);
    EXPECT_EQ(l.s.run(*repaired).transcriptID, id);
}

TEST(SessionWordFixRevert, FindsTheNewestRevertThatMadeATranscript) {
    ReviewSession s({heard(), fixed()});
    const std::string kind = MeetingEventKind::wordsFixed;
    // Events are appended in this order, so later rows are newer. For "T" the last two rows must
    // be passed over, one for lacking "reverted" and one for its event kind, which leaves "newer"
    // ahead of "older".
    const std::vector<std::pair<std::string, Details>> journal{
        {kind, {{"transcriptID", "T"}, {"base", "B"}, {"reverted", "1"}, {"headFrom", "older"}}},
        {kind, {{"transcriptID", "T"}, {"base", "B"}, {"reverted", "1"}, {"headFrom", "newer"}}},
        {kind, {{"transcriptID", "T"}, {"base", "B"}, {"headFrom", "not a revert"}}},
        {MeetingEventKind::transcriptEdited, {{"transcriptID", "T"}, {"reverted", "1"}, {"headFrom", "an edit"}}},
        {kind, {{"transcriptID", "U"}, {"base", "B"}, {"reverted", "1"}}},
        {kind, {{"transcriptID", "V"}, {"base", "B"}, {"corrections", "2"}}},
    };
    for (const auto& [eventKind, details] : journal) s.appendEvent(eventKind, details);
    // "U" was reverted but records no "headFrom", "V" has an event that is no revert, and "W" has
    // no event; all three give no value.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"T", "newer"}, {"U", std::nullopt}, {"V", std::nullopt}, {"W", std::nullopt}};
    for (const auto& [transcriptID, from] : cases) {
        EXPECT_EQ(SessionWordFixRevert::revertedFrom(transcriptID, s.session(),
                                                     testsupport::testEnv()), from) << transcriptID;
    }
}

}  // namespace SessionWordFixRevertTests
}  // namespace auren
