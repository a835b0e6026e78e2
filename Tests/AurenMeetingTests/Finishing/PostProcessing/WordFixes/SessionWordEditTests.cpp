/*
 * Tests editing words in a finished transcript while the speaker labels stay on the right words.
 * Each test sets up a session with transcript revisions and a labelled run, calls SessionWordEdit
 * to run, restore or repair, and then reads the current transcript, the head run, the event
 * journal and the file listing back from disk. A save first makes the new transcript current and
 * moves the speaker head afterwards, so a failure in between leaves the head behind. The repair
 * tests cover that gap, using the journal entry that links the new transcript to the one the head
 * is still on. Refused calls must leave the files exactly as they were.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Session/MeetingEventKind.hpp"
#include "AurenMeeting/Finishing/PostProcessing/WordFixes/SessionWordEdit.hpp"
#include "AurenMeeting/Model/SessionModel/SpeakerSessionSnapshot.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptPublisher.hpp"
#include "Finishing/PostProcessing/ReviewSessionFixtures.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace SessionWordEditTests {

using testsupport::errorOf;
using ReviewSession = testsupport::EditedSession;
using testsupport::reviewNow;
using testsupport::reviewRevision;
using testsupport::reviewSegment;
using Details = std::map<std::string, std::string>;
using Events = std::vector<std::pair<std::string, Details>>;
using Request = TranscriptWordEdit::Request;

// The tests compare these texts in full, so changing the wording in the code means changing it
// here as well.
const std::string transcriptMoved = "The transcript changed outside this window; reload and try again.";
const std::string labelsMoved = "The speaker labels changed outside this window; reload and try again.";
const std::string notShown = "Those words are not shown in the review any more; reload and try again.";
const std::string notCurrent = "The edited transcript is no longer current.";
const std::string damaged =
    "A word edit in this meeting's event log is damaged, so the speaker labels cannot be kept on its words.";

// "w0 w1 w2 x3 x4 w5 w6 w7", words 3..<5 an earlier review edit of "w3".
TranscriptSegment editedBefore() {
    // The segment has eight words where it had seven before the review edit, because x3 and x4
    // both stand for the single word w3. A new edit that touches only one of the two has to take
    // in the other.
    TranscriptSegment made = reviewSegment("seg-1", "w0 w1 w2 x3 x4 w5 w6 w7");
    made.fixes = std::vector<TranscriptWordFix>{
        TranscriptWordFix{3, 5, "w3", TranscriptWordFixKind::reviewEdit, 1, std::nullopt}};
    return made;
}

// R1 current, labelled by run-1: T1 (S1) words 0..<3, T2 (S2) words 3..<8.
struct Labelled {
    // The usual starting point: one transcript, eight words and two turns that meet at word 3
    // without a gap. A test may pass its own revisions; the last one is then the current one and
    // R1 must be among them.
    ReviewSession s;
    explicit Labelled(std::vector<Transcript> revisions = {reviewRevision("R1", {editedBefore()})})
        : s(revisions) {
        s.label("run-1", "R1", {{"T1", "S1", 0, 3}, {"T2", "S2", 3, 8}});
    }
};

// Replaces word 4 and 5 by "y": the earlier edit at 3..<5 is rewritten with them.
const Request replacingFourAndFive{"seg-1", 4, 6, "y"};

// A turn that is not in the run gives no spans, so a lost turn shows up as a failed comparison.
std::vector<WordSpan> spansOf(const DiarizationRun& run, const std::string& turnID) {
    for (const auto& turn : run.turns) {
        if (turn.id == turnID) return turn.spans;
    }
    return {};
}

// Follows one edit through everything it writes: the transcript, the journal entry, the new run
// and the head.
TEST(SessionWordEdit, SavesTheEditWithItsEventAndCarriesTheLabels) {
    Labelled l;
    const auto outcome = SessionWordEdit::run({l.s.session(), replacingFourAndFive, "R1", "run-1", reviewNow, {.env = testsupport::testEnv()}});
    ASSERT_TRUE(outcome);
    // Two moves are reported. This one covers what the user replaced, 4..<6 by 4..<5; labelsMove
    // below covers the whole rewritten stretch, including x3 from the earlier edit.
    EXPECT_EQ(outcome->move, (ReviewWordMove{"seg-1", {4, 6}, {4, 5}}));
    EXPECT_EQ(outcome->labelsMove, (ReviewWordMove{"seg-1", {3, 6}, {3, 5}}));
    EXPECT_EQ(outcome->meant, "x3 y");
    EXPECT_FALSE(outcome->deletion);

    EXPECT_EQ(l.s.current(), outcome->transcriptID);
    EXPECT_EQ(l.s.transcript(outcome->transcriptID).segments[0].text, "w0 w1 w2 x3 y w6 w7");
    // The journal names the move of the whole rewritten stretch.
    EXPECT_EQ(l.s.events(), (Events{{MeetingEventKind::transcriptEdited,
                                     {{"transcriptID", outcome->transcriptID},
                                      {"base", "R1"},
                                      {"headFrom", "R1"},
                                      {"segment", "seg-1"},
                                      {"replaced", "3-6"},
                                      {"replacement", "3-5"}}}}));
    // The head moved to the plan's run, whose turns hold the new words.
    EXPECT_EQ(l.s.headRun(), outcome->runID);
    const DiarizationRun run = l.s.run(outcome->runID);
    EXPECT_EQ(run.transcriptID, outcome->transcriptID);
    // T1 ends before the rewritten stretch and keeps its span. T2 held 3..<8 and loses one word,
    // which gives 3..<7.
    EXPECT_EQ(spansOf(run, "T1"), (std::vector<WordSpan>{{"seg-1", 0, 3}}));
    EXPECT_EQ(spansOf(run, "T2"), (std::vector<WordSpan>{{"seg-1", 3, 7}}));
}

// R1 was made from B1 by correcting w2 to W2. An edit must reach both, or the uncorrected
// transcript would lack the new word: the edit is saved to a new base first, then to a new fixed
// transcript that points to it.
TEST(SessionWordEdit, AnEditOfAFixedTranscriptSavesItsNewBaseFirst) {
    TranscriptSegment fixed = reviewSegment("seg-1", "w0 w1 W2 w3 w4 w5 w6 w7");
    fixed.fixes = std::vector<TranscriptWordFix>{
        TranscriptWordFix{2, 3, "w2", TranscriptWordFixKind::correction, 1, std::nullopt}};
    // B1 is the base named by R1, and R1 comes last so that it is the current one.
    Labelled l({reviewRevision("B1", {reviewSegment("seg-1", "w0 w1 w2 w3 w4 w5 w6 w7")}),
                reviewRevision("R1", {fixed}, "B1")});
    const auto outcome = SessionWordEdit::run({l.s.session(), Request{"seg-1", 5, 6, "z"}, "R1", "run-1", reviewNow, {.env = testsupport::testEnv()}});
    ASSERT_TRUE(outcome);
    const Transcript edited = l.s.transcript(outcome->transcriptID);
    ASSERT_TRUE(edited.fixedFrom);
    const Transcript newBase = l.s.transcript(*edited.fixedFrom);
    // The new base has z at word 5 but still w2 at word 2, so the correction has not leaked into
    // it.
    EXPECT_EQ(newBase.segments[0].text, "w0 w1 w2 w3 w4 z w6 w7");
    EXPECT_EQ(l.s.current(), outcome->transcriptID);
    // The entry for the base comes first and has neither headFrom nor ranges. The second entry
    // alone tells which transcript the speaker head has to move from.
    EXPECT_EQ(l.s.events(), (Events{{MeetingEventKind::transcriptEdited,
                                     {{"transcriptID", newBase.id}, {"base", "B1"}, {"segment", "seg-1"}}},
                                    {MeetingEventKind::transcriptEdited,
                                     {{"transcriptID", outcome->transcriptID},
                                      {"base", "R1"},
                                      {"headFrom", "R1"},
                                      {"segment", "seg-1"},
                                      {"replaced", "5-6"},
                                      {"replacement", "5-6"}}}}));
}

// Unchanged words end quietly without an outcome, while a stale view ends in an error. In both
// cases the listing of the session's files must be the same before and after.
TEST(SessionWordEdit, WritesNothingForAnEditThatChangesNothingOrWasOvertaken) {
    struct Case {
        std::string name;
        Request request;
        std::string expectedTranscript;
        std::string expectedRun;
        std::function<void(const ReviewSession&)> before;
        std::optional<AurenError> error;  // absent: no outcome
    };
    // The first case shows that blanks around the typed text do not make it a change. In the
    // fourth, the expected run is indeed the head run, but it labels R0 while R1 is current. In
    // the last, words 2 and 3 lie on either side of the border between T1 and T2.
    const std::vector<Case> cases{
        {"the same words typed again", {"seg-1", 5, 6, " w5 "}, "R1", "run-1", nullptr, std::nullopt},
        {"another transcript", replacingFourAndFive, "R0", "run-1", nullptr, AurenError::invalidInput(transcriptMoved)},
        {"another run", replacingFourAndFive, "R1", "run-0", nullptr, AurenError::invalidInput(labelsMoved)},
        {"a head on an older transcript", replacingFourAndFive, "R1", "run-0",
         [](const ReviewSession& s) { s.label("run-0", "R0", {{"T1", "S1", 0, 3}, {"T2", "S2", 3, 8}}); },
         AurenError::invalidInput(labelsMoved)},
        {"no turn holds the words", {"seg-1", 2, 4, "y"}, "R1", "run-1", nullptr, AurenError::invalidInput(notShown)},
    };
    for (const auto& c : cases) {
        Labelled l({reviewRevision("R0", {reviewSegment("seg-1", "w0 w1 w2 w3 w4 w5 w6 w7")}),
                    reviewRevision("R1", {editedBefore()})});
        // Most cases need no extra setup and leave the function empty; calling an empty
        // std::function would throw.
        if (c.before) c.before(l.s);
        // Listed after the extra setup, so that what the setup writes does not count as a change.
        const auto files = l.s.files();
        std::optional<SessionWordEdit::Outcome> outcome;
        EXPECT_EQ(errorOf([&] {
                      outcome = SessionWordEdit::run(
                          {l.s.session(), c.request, c.expectedTranscript, c.expectedRun, reviewNow, {.env = testsupport::testEnv()}});
                  }),
                  c.error)
            << c.name;
        // Stays empty both when the call throws and when it returns no outcome; the error check
        // above tells the two apart.
        EXPECT_EQ(outcome, std::nullopt) << c.name;
        EXPECT_EQ(l.s.files(), files) << c.name;
    }
}

TEST(SessionWordEdit, AStoppedSaveWritesNothing) {
    Labelled l;
    const auto files = l.s.files();
    std::stop_source stopped;
    // The stop is requested before the call starts, so this covers a save that is cancelled from
    // the outset, not one stopped halfway.
    stopped.request_stop();
    EXPECT_THROW(SessionWordEdit::run({l.s.session(), replacingFourAndFive, "R1", "run-1", reviewNow, {.env = testsupport::testEnv()}},
                                      stopped.get_token()),
                 CancellationError);
    EXPECT_EQ(l.s.files(), files);
}

// Calls edited directly, which works out the result without publishing it. The edited words must
// lie within one turn, and each of them must be held by the same set of turns; otherwise it is
// unclear which turns the new words belong to.
TEST(SessionWordEdit, EditedWordsMustBeHeldByOneTurnAndOneSetOfTurns) {
    // A (S1) holds 0..<6, B (S2) overlaps it at 2..<4, C (S2) holds 6..<8.
    ReviewSession s({reviewRevision("R1", {reviewSegment("seg-1", "w0 w1 w2 w3 w4 w5 w6 w7")})});
    s.label("run-1", "R1", {{"A", "S1", 0, 6}, {"B", "S2", 2, 4}, {"C", "S2", 6, 8}});
    const auto snapshot = SpeakerSessionSnapshot::load(s.session(), {}, true, testsupport::testEnv());
    const Transcript current = s.transcript("R1");
    // Taken from the function that makes the error, so the wording is kept in one place.
    const std::string overlapping = TranscriptWordEdit::overlappingTurns().message();
    struct Case {
        std::string name;
        Request request;
        bool withProjection;
        std::optional<std::string> error;  // absent: edited
    };
    // Words 2 and 3 are both in A and B, and 4 and 5 both in A, so these edits pass. Word 3 is in
    // A and B but word 4 in A alone, so the sets differ. Word 5 is in A and word 6 in C, so no
    // turn holds both.
    const std::vector<Case> cases{
        {"both words in A and B", {"seg-1", 2, 4, "y z"}, true, std::nullopt},
        {"one word in A alone", {"seg-1", 4, 6, "y z"}, true, std::nullopt},
        {"the first in A and B, the next in A alone", {"seg-1", 3, 5, "y z"}, true, overlapping},
        {"no turn holds both", {"seg-1", 5, 7, "y z"}, true, notShown},
        {"no speaker labels", {"seg-1", 0, 1, "y"}, false, notShown},
        {"restoring without speaker labels", Request::restoring("seg-1"), false,
         std::string("The speaker labels cannot be kept on the restored words.")},
    };
    for (const auto& c : cases) {
        std::optional<TranscriptWordEdit::Result> result;
        const auto error = errorOf([&] {
            // Without a projection there are no turns to check the words against, and even an edit
            // of a single word is refused.
            result = SessionWordEdit::edited(c.request, current, std::nullopt,
                                             c.withProjection ? snapshot.projection : std::nullopt, reviewNow);
        });
        EXPECT_EQ(error ? std::optional(error->message()) : std::nullopt, c.error) << c.name;
        EXPECT_EQ(result.has_value(), !c.error) << c.name;
    }
}

// An undo does not make R1 current again. It saves the words of R1 under a new id, so the history
// only grows and the labels move to a transcript of their own.
TEST(SessionWordEdit, AnUndoPublishesTheEarlierWordsAsANewRevision) {
    Labelled l;
    const auto edit = SessionWordEdit::run({l.s.session(), replacingFourAndFive, "R1", "run-1", reviewNow, {.env = testsupport::testEnv()}});
    ASSERT_TRUE(edit);
    // The move of the whole rewritten stretch is what the undo needs, because the labels have to
    // go back over 3..<6 and not just over the typed words.
    const ReviewWordMove move = edit->labelsMove;
    const auto restored = SessionWordEdit::restore({l.s.session(),
                                                    {.previousTranscriptID = "R1",
                                                     .expectedTranscriptID = edit->transcriptID,
                                                     .expectedRunID = edit->runID,
                                                     .move = move},
                                                    reviewNow, {.env = testsupport::testEnv()}});
    EXPECT_NE(restored.transcriptID, "R1");
    EXPECT_EQ(l.s.current(), restored.transcriptID);
    // Whole segments are compared, so the earlier review edit at 3..<5 must come back along with
    // the text.
    EXPECT_EQ(l.s.transcript(restored.transcriptID).segments, l.s.transcript("R1").segments);
    // The ranges are those of the edit, in its own direction, 3-6 to 3-5. The undo mark tells a
    // reader to apply them backwards.
    EXPECT_EQ(l.s.events().back(), (std::pair<std::string, Details>{MeetingEventKind::transcriptEdited,
                                                                    {{"transcriptID", restored.transcriptID},
                                                                     {"base", edit->transcriptID},
                                                                     {"headFrom", edit->transcriptID},
                                                                     {"undo", "1"},
                                                                     {"segment", "seg-1"},
                                                                     {"replaced", "3-6"},
                                                                     {"replacement", "3-5"}}}));
    EXPECT_EQ(l.s.headRun(), restored.runID);
    EXPECT_EQ(spansOf(l.s.run(restored.runID), "T2"), (std::vector<WordSpan>{{"seg-1", 3, 8}}));

    // The window's view is checked as for an edit.
    const auto files = l.s.files();
    // The same undo a second time: the current transcript is now the restored one and no longer
    // the edit's, so the expected id does not match and nothing is written.
    EXPECT_EQ(errorOf([&] {
                  SessionWordEdit::restore({l.s.session(),
                                            {.previousTranscriptID = "R1",
                                             .expectedTranscriptID = edit->transcriptID,
                                             .expectedRunID = edit->runID,
                                             .move = move},
                                            reviewNow, {.env = testsupport::testEnv()}});
              }),
              AurenError::invalidInput(transcriptMoved));
    EXPECT_EQ(l.s.files(), files);
}

// A save of an edit or of its undo whose named step fails.
struct FailedSave {
    std::string failing;  // "head" or "after save"
    bool undo;
};

// Each case breaks one late step. By then the new transcript is already saved and current, so the
// error must say so and carry the new ids, and a repair must be able to finish the work.
TEST(SessionWordEdit, ASaveThatFailsLateIsIncompleteAndItsHeadIsRepairedLater) {
    struct Case {
        FailedSave save;
        std::string message;  // before the underlying error
    };
    const std::vector<Case> cases{
        {{"head", false}, "The words were edited, but the speaker head could not be published: "},
        {{"after save", false}, "The words were edited, but saving it failed afterwards: "},
        {{"head", true}, "The edit was undone, but the speaker head could not be published: "},
    };
    for (const auto& c : cases) {
        const std::string name = c.save.failing + (c.save.undo ? ", undo" : ", edit");
        Labelled l;
        std::string before = "R1";
        std::string beforeRun = "run-1";
        // An undo needs something to undo, so a working edit comes first. From here on `before`
        // and `beforeRun` stand for the state just before the save that fails.
        if (c.save.undo) {
            const auto edit = SessionWordEdit::run({l.s.session(), replacingFourAndFive, "R1", "run-1", reviewNow, {.env = testsupport::testEnv()}});
            ASSERT_TRUE(edit) << name;
            before = edit->transcriptID;
            beforeRun = edit->runID;
        }
        std::string current;
        {
            // The hooks inject the error. beforeStep runs ahead of each step and throws at the
            // head step only, while afterSave throws once the save itself is done.
            const TranscriptPublisher::Steps failing{
                .env = testsupport::testEnv(),
                .beforeStep =
                    [&](TranscriptPublisher::Step step) {
                        if (c.save.failing == "head" && step == TranscriptPublisher::Step::head) {
                            throw AurenError::io("The disk is full.");
                        }
                    },
                .afterSave =
                    [&] {
                        if (c.save.failing == "after save") throw AurenError::io("The disk is full.");
                    },
            };
            try {
                if (c.save.undo) {
                    SessionWordEdit::restore({l.s.session(),
                                              {.previousTranscriptID = "R1",
                                               .expectedTranscriptID = before,
                                               .expectedRunID = beforeRun,
                                               .move = ReviewWordMove{"seg-1", {3, 6}, {3, 5}}},
                                              reviewNow,
                                              failing});
                } else {
                    SessionWordEdit::run({l.s.session(), replacingFourAndFive, "R1", "run-1", reviewNow, failing});
                }
                ADD_FAILURE() << name << ": no error";
                // Without the error there is no new id to go on with, so the rest of this case is
                // skipped.
                continue;
            } catch (const SessionWordEdit::IncompletePublication& incomplete) {
                EXPECT_EQ(incomplete.message(), c.message + "The disk is full.") << name;
                // Exactly one of the two is set: the outcome for an edit, the restored state for
                // an undo. The line that reads the new id depends on it.
                EXPECT_EQ(incomplete.outcome().has_value(), !c.save.undo) << name;
                EXPECT_EQ(incomplete.restored().has_value(), c.save.undo) << name;
                current = c.save.undo ? incomplete.restored()->transcriptID : incomplete.outcome()->transcriptID;
            }
        }
        // The new words are current, the labels still on the words before.
        EXPECT_EQ(l.s.current(), current) << name;
        EXPECT_EQ(l.s.headRun(), beforeRun) << name;

        // repairCurrentHead expects the transcript the save started from, not the one it made. It
        // also checks the head run, so that it does not overwrite labels someone has changed in
        // the meantime.
        EXPECT_EQ(errorOf([&] { SessionWordEdit::repairCurrentHead(l.s.session(), current, beforeRun, reviewNow, {}, {.env = testsupport::testEnv()}); }),
                  AurenError::invalidInput(notCurrent))
            << name;
        EXPECT_EQ(errorOf([&] { SessionWordEdit::repairCurrentHead(l.s.session(), before, "run-0", reviewNow, {}, {.env = testsupport::testEnv()}); }),
                  AurenError::invalidInput("The speaker labels changed while they were being repaired."))
            << name;
        const auto repaired = SessionWordEdit::repairCurrentHead(l.s.session(), before, beforeRun, reviewNow, {}, {.env = testsupport::testEnv()});
        ASSERT_TRUE(repaired) << name;
        EXPECT_EQ(l.s.headRun(), *repaired) << name;
        EXPECT_EQ(l.s.run(*repaired).transcriptID, current) << name;
        // An edit leaves T2 one word shorter, at 3..<7. The undo starts from that state and brings
        // it back to 3..<8, so the repair has to respect the direction of the move.
        EXPECT_EQ(spansOf(l.s.run(*repaired), "T2"),
                  (std::vector<WordSpan>{{"seg-1", 3, c.save.undo ? 8 : 7}}))
            << name;

        // Once the head is on the current words there is nothing to repair.
        const auto files = l.s.files();
        // The arguments are the same as before, although the head run has changed by now. A
        // finished repair gives nullopt and no error, so repeating it does no harm.
        EXPECT_EQ(SessionWordEdit::repairCurrentHead(l.s.session(), before, beforeRun, reviewNow, {}, {.env = testsupport::testEnv()}), std::nullopt)
            << name;
        EXPECT_EQ(l.s.files(), files) << name;
    }
}

// Here the repair is started from post-processing, which holds the processing lease and knows just
// the current transcript. The journal has to supply the transcript the head was left on.
TEST(SessionWordEdit, PostProcessingFinishesAHeadAnEditLeftBehind) {
    Labelled l;
    {
        // Stops the edit right before the head is moved, so the transcript is new and the labels
        // are still those of run-1.
        const TranscriptPublisher::Steps failingHead{.env = testsupport::testEnv(), .beforeStep = [](TranscriptPublisher::Step step) {
            if (step == TranscriptPublisher::Step::head) throw AurenError::io("The disk is full.");
        }};
        EXPECT_THROW(SessionWordEdit::run({l.s.session(), replacingFourAndFive, "R1", "run-1", reviewNow, failingHead}),
                     SessionWordEdit::IncompletePublication);
    }
    const Transcript current = l.s.transcript(l.s.current());
    // repairPendingHead is given the lease by its caller, so the lease has to be held before the
    // call.
    const auto lease = SessionArchive::acquireProcessingLease(l.s.session(), std::chrono::seconds(1),
                                                              testsupport::testEnv());
    EXPECT_TRUE(SessionWordEdit::repairPendingHead(l.s.session(), current, *lease, reviewNow, {}, {.env = testsupport::testEnv()}));
    EXPECT_EQ(l.s.run(l.s.headRun()).transcriptID, current.id);
    EXPECT_EQ(spansOf(l.s.run(l.s.headRun()), "T2"), (std::vector<WordSpan>{{"seg-1", 3, 7}}));

    // Nothing to do when the head is current, or when no edit links the
    // transcript to the head's: decided without the speaker lock.
    ReviewSession unlinked({reviewRevision("R1", {editedBefore()}), reviewRevision("R2", {editedBefore()})});
    unlinked.label("run-1", "R1", {{"T1", "S1", 0, 3}, {"T2", "S2", 3, 8}});
    // A word-fix entry with a base but no headFrom. It says how R2 was made, but does not ask for
    // the head to follow.
    unlinked.appendEvent(MeetingEventKind::wordsFixed, {{"transcriptID", "R2"}, {"base", "R1"}});
    const auto unlinkedLease = SessionArchive::acquireProcessingLease(unlinked.session(), std::chrono::seconds(1),
                                                                      testsupport::testEnv());
    const std::vector<std::pair<std::string, std::function<bool()>>> cases{
        {"head current",
         [&] {
             // Another process holds the speaker lock for the length of the call. If the repair
             // needed that lock it could not get it, so a plain false shows that it decided
             // without it.
             const testsupport::LockHolderProcess holder(l.s.session() / ".speakers.lock");
             return SessionWordEdit::repairPendingHead(l.s.session(), current, *lease, reviewNow, {}, {.env = testsupport::testEnv()});
         }},
        {"no edit links the transcripts",
         [&] {
             const testsupport::LockHolderProcess holder(unlinked.session() / ".speakers.lock");
             return SessionWordEdit::repairPendingHead(unlinked.session(), unlinked.transcript("R2"), *unlinkedLease,
                                                       reviewNow, {}, {.env = testsupport::testEnv()});
         }},
    };
    for (const auto& [name, repair] : cases) {
        EXPECT_FALSE(repair()) << name;
    }
    EXPECT_EQ(unlinked.headRun(), "run-1");
}

// editedEvent looks up how a transcript came about. It gives the transcript the head has to move
// from, the move of the words if there is one, and whether it was an undo; an entry that
// contradicts itself is an error and not a missing entry.
TEST(SessionWordEdit, ReadsTheNewestEntryThatMadeATranscript) {
    ReviewSession s({reviewRevision("R1", {editedBefore()})});
    const std::string edited = MeetingEventKind::transcriptEdited;
    const std::string fixed = MeetingEventKind::wordsFixed;
    // Each id stands for one shape of entry. `two` appears twice: the later entry must win
    // completely, so its result has base B and no move, although the earlier entry had ranges.
    const std::vector<std::pair<std::string, Details>> journal{
        {edited,
         {{"transcriptID", "two"}, {"base", "A"}, {"segment", "s"}, {"replaced", "0-1"}, {"replacement", "0-2"}}},
        {edited, {{"transcriptID", "two"}, {"base", "B"}}},
        {edited, {{"transcriptID", "undone"}, {"base", "C"}, {"undo", "1"}, {"segment", "s"}, {"replaced", "3-5"},
                  {"replacement", "3-6"}}},
        {edited, {{"transcriptID", "undo-yes"}, {"base", "C"}, {"undo", "yes"}}},
        {edited, {{"transcriptID", "segment-alone"}, {"base", "C"}, {"segment", "s"}}},
        {edited, {{"transcriptID", "bad-range"}, {"base", "C"}, {"segment", "s"}, {"replaced", "3-"},
                  {"replacement", "3-6"}}},
        {edited, {{"transcriptID", "empty-segment"}, {"base", "C"}, {"segment", ""}, {"replaced", "3-5"},
                  {"replacement", "3-6"}}},
        {edited, {{"transcriptID", "head-from"}, {"headFrom", "H"}}},
        {fixed, {{"transcriptID", "reverted"}, {"base", "F"}, {"headFrom", "G"}, {"reverted", "1"}}},
        {fixed, {{"transcriptID", "fixed"}, {"base", "F"}}},
        {edited, {{"transcriptID", "unlinked"}, {"segment", "s"}}},
    };
    // The order of appending is the order of age, which is what makes the second entry of `two`
    // the newest.
    for (const auto& [kind, details] : journal) s.appendEvent(kind, details);
    using Event = SessionWordEdit::EditedEvent;
    struct Case {
        std::string transcriptID;
        std::optional<Event> event;
        bool damagedEntry = false;
    };
    // headFrom goes before base, so `reverted` gives G and not F. A segment without readable
    // ranges counts as damage, as does an undo mark other than 1. `unlinked` has a segment without
    // ranges too, but names no origin and is passed over without an error.
    const std::vector<Case> cases{
        {"two", Event{"B", std::nullopt, false}},
        {"undone", Event{"C", ReviewWordMove{"s", {3, 5}, {3, 6}}, true}},
        {"undo-yes", std::nullopt, true},
        {"segment-alone", std::nullopt, true},
        {"bad-range", std::nullopt, true},
        {"empty-segment", std::nullopt, true},
        {"head-from", Event{"H", std::nullopt, false}},
        {"reverted", Event{"G", std::nullopt, false}},
        {"fixed", std::nullopt},     // a word-fix run owes no head
        {"unlinked", std::nullopt},  // names no transcript it came from
        {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<Event> event;
        const auto error = errorOf([&] { event = SessionWordEdit::editedEvent(c.transcriptID, s.session(),
                                                                              testsupport::testEnv()); });
        // For a damaged entry the error must match in full; for the others there must be none.
        EXPECT_EQ(error, c.damagedEntry ? std::optional(AurenError::invalidInput(damaged)) : std::nullopt)
            << c.transcriptID;
        EXPECT_EQ(event, c.event) << c.transcriptID;
    }
}

// Accepts two plain decimal numbers joined by one dash, with the end not below the start. An empty
// range such as 5-5 is valid, as a deletion leaves one behind. Signs, blanks, extra parts and
// numbers too large for the type give nullopt.
TEST(SessionWordEdit, ParsesOnlyPlainDecimalRanges) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<HalfOpenRange>>> cases{
        {"3-5", HalfOpenRange{3, 5}},
        {"5-5", HalfOpenRange{5, 5}},
        {"0-12", HalfOpenRange{0, 12}},
        {"5-3", std::nullopt},
        {"-3", std::nullopt},
        {"3-", std::nullopt},
        {"3--5", std::nullopt},
        {"a-b", std::nullopt},
        {"+3-5", std::nullopt},
        {"3-5-7", std::nullopt},
        {" 3-5", std::nullopt},
        {"3-99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [text, range] : cases) {
        EXPECT_EQ(SessionWordEdit::parseRange(text), range) << text.value_or("(absent)");
        // Each range that parses must also be written back as the same text, since the journal is
        // written with one function and read with the other.
        if (range) {
            EXPECT_EQ(SessionWordEdit::rangeText(*range), *text);
        }
    }
}

// An edit needs both locks. If another process holds either of them, the call must fail with a
// message that says which work is in the way, and must not have written anything.
TEST(SessionWordEdit, WaitsForNoOtherWriter) {
    struct Case {
        std::string lockFile;
        AurenError error;
    };
    const std::vector<Case> cases{
        {".speakers.lock",
         AurenError::unavailable("Speaker labels are being saved by another Murmel window or command; try again.")},
        {".processing.lock", AurenError::unavailable("Another Murmel process is processing this session.")},
    };
    for (const auto& c : cases) {
        Labelled l;
        const auto files = l.s.files();
        {
            // The lock is held by a separate process, as another window or command would hold it,
            // and is let go at the end of this block.
            const testsupport::LockHolderProcess holder(l.s.session() / c.lockFile);
            EXPECT_EQ(errorOf([&] {
                          SessionWordEdit::run({l.s.session(), replacingFourAndFive, "R1", "run-1", reviewNow, {.env = testsupport::testEnv()}});
                      }),
                      c.error)
                << c.lockFile;
        }
        EXPECT_EQ(l.s.files(), files) << c.lockFile;
    }
}

}  // namespace SessionWordEditTests
}  // namespace auren
