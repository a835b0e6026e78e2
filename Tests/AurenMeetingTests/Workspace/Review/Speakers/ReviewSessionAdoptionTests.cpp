/*
 * Follows a reread of the speaker labels into an open session. A snapshot is loaded from disk,
 * altered to look like another run or extra journal lines, and handed to adopt, which compares it
 * with the shown snapshot and then updates the edit queue, undo stack, turn voices and word edits.
 * The remaining tests call holdUnreread, the path for a reread that failed, which makes the review
 * read-only. The tests seed the session's shared state directly before the call, then check what
 * was kept, dropped or logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "AurenCore/Base/Log.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeetingTests/Workspace/Review/QueuedReview.hpp"

namespace auren {
namespace ReviewSessionAdoptionTests {

using Operation = ReviewSession::Operation;
using testsupport::QueuedReview;
using testsupport::waiter;

// An opened review with two turns by two speakers. The change callback is set after open, so
// changes counts from zero for the test's own steps. It captures this, so a fixture must stay
// where it was built.
struct Fixture : QueuedReview {
    Fixture()
        : QueuedReview({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "one two three four"},
                        {.id = "T2", .start = 10, .end = 13, .speakerID = "S2", .words = "five six seven"}}) {
        open();
        state().onChange = [this] { ++changes; };
    }
    // Puts an operation straight into the queue in the wanted lifecycle, without going through an
    // edit. The caller and the queue share the pointer, so flags that adoption sets on the queued
    // operation can be read from the returned one.
    std::shared_ptr<Operation> queued(Operation::Lifecycle lifecycle) {
        auto operation = Operation::make(Operation::Edit{}, 0, "R1");
        operation->lifecycle = lifecycle;
        editQueue().operations().push_back(operation);
        return operation;
    }
    int changes = 0;

    // The session as it is on disk now.
    SpeakerSessionSnapshot reread() { return ReviewReading::load(state().session, std::nullopt, testsupport::testEnv()).snapshot; }
    // Reads the snapshot shown at the time of the call, and needs it to have a run. After an
    // adoption this gives the new run, so a test that wants the earlier id must take it
    // beforehand.
    std::string oldRun() { return state().snapshot.run->id; }
    std::vector<std::string> lines(const LogCapture& capture) { return capture.messages("review"); }
    // Spells out the whole log line because countOf matches complete strings: a wrong count of
    // other lines or a wrong head flag gives zero matches.
    std::string changedElsewhereLine(int others, bool headChanged) {
        return "Session " + state().snapshot.manifest.id + ": labels changed elsewhere (" + std::to_string(others) +
               " other lines, head changed: " + (headChanged ? "true" : "false") + ")";
    }
};

// The default action is a plain rename, for tests where a line's source and batch matter and its
// content does not.
SpeakerEdit lineOf(std::string id, std::string source, std::optional<std::string> batch,
                   SpeakerEditAction action = SpeakerEditAction{SpeakerEditAction::Rename{"S1", "Ann"}}) {
    SpeakerEdit line;
    line.id = std::move(id);
    line.source = std::move(source);
    line.batchID = std::move(batch);
    line.action = std::move(action);
    return line;
}

SpeakerEditAction splitOf(std::string turn) {
    return SpeakerEditAction{SpeakerEditAction::SplitTurn{std::move(turn), WordRef{"seg-T1", 2}}};
}

// Turns down nothing, so which batch ends up with an operation is decided by adopt and not by the
// claim.
Operation::Claim acceptingAll() {
    return [](const std::vector<SpeakerEdit>&) { return true; };
}

// Runs the test as the desktop app, whose own speaker edits are "app"
// lines, and as the tool again afterwards.
struct AsTheApp {
    AsTheApp() { VoiceProfileService::setProgram(VoiceProfileService::Program::app); }
    ~AsTheApp() { VoiceProfileService::setProgram(VoiceProfileService::Program::tool); }
    // Copying is ruled out because a copy's destructor would switch the program back while the
    // first object is still in scope.
    AsTheApp(const AsTheApp&) = delete;
    AsTheApp& operator=(const AsTheApp&) = delete;
};

std::size_t countOf(const std::vector<std::string>& lines, const std::string& line) {
    // std::count returns a signed number; the cast lets the tests compare it with unsigned
    // literals without a sign mismatch.
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(ReviewSessionAdoption, AnUnchangedRereadIsTakenInWithoutCountingAsAChangeElsewhere) {
    Fixture fixture;
    const LogCapture capture;
    const auto before = fixture.editQueue().savedVersion();
    // Starts the review off as read-only, so that the check below shows adoption clearing the
    // problem.
    fixture.state().reloadProblem = "Unread. The review is read-only until they are reread.";

    // The result tells whether the operation passed in found its batch among the new lines. None
    // is passed here, so it is false although the snapshot is taken in.
    EXPECT_FALSE(fixture.session->labelRereads().adopt({.fresh = fixture.reread()}));

    // The saved version goes up for a reread that brought nothing new, while the external version
    // stays at 0. Code that watches for foreign changes must therefore look at the external one.
    EXPECT_EQ(fixture.editQueue().savedVersion(), before + 1);
    EXPECT_EQ(fixture.editQueue().externalVersion(), 0);
    EXPECT_FALSE(fixture.state().reloadProblem) << "editable again";
    EXPECT_EQ(countOf(fixture.lines(capture), fixture.changedElsewhereLine(0, false)), 0u);
    EXPECT_GE(fixture.changes, 1);
}

TEST(ReviewSessionAdoption, ARunRecordedAsKeepingTheTurnsIsNoHeadChangeAndANewRunIs) {
    struct Case {
        const char* what;
        bool recorded;
        bool headChanged;
    };
    for (const auto& c : std::vector<Case>{{"recorded as keeping the turns", true, false},
                                           {"a new run", false, true}}) {
        Fixture fixture;
        const LogCapture capture;
        // An undo entry and an id mapping are put in place first, because both refer to the old
        // turns: they must outlive a run that kept those turns and be dropped for one that did
        // not.
        fixture.session->undoStack().pushEntry({0, {"B0"}, std::nullopt});
        fixture.editQueue().editIDMap()["opt-1"] = "E1";
        const auto running = fixture.queued(Operation::Lifecycle::running());
        auto fresh = fixture.reread();
        fresh.run->id = "R-next";
        // Must be recorded before adopt, which decides on the head change. The new run is the key
        // and the run shown so far is the value.
        if (c.recorded) fixture.editQueue().turnKeepingRuns()["R-next"] = fixture.oldRun();

        fixture.session->labelRereads().adopt({.fresh = fresh});

        EXPECT_EQ(fixture.state().snapshot.run->id, "R-next") << c.what;
        EXPECT_EQ(fixture.session->undoStack().entries().size(), c.headChanged ? 0u : 1u) << c.what;
        EXPECT_EQ(fixture.editQueue().editIDMap().size(), c.headChanged ? 0u : 1u) << c.what;
        // The two flags differ: a running operation is superseded by either reread, but overtaken
        // just when the head really changed.
        EXPECT_EQ(running->overtaken, c.headChanged) << c.what;
        EXPECT_TRUE(running->superseded) << c.what;
        EXPECT_EQ(countOf(fixture.lines(capture), fixture.changedElsewhereLine(0, true)), c.headChanged ? 1u : 0u)
            << c.what;
        // On a head change the external version is raised to the saved version, marking this
        // reread as a foreign one; otherwise it remains 0.
        EXPECT_EQ(fixture.editQueue().externalVersion(), c.headChanged ? fixture.editQueue().savedVersion() : 0) << c.what;
    }
}

TEST(ReviewSessionAdoption, TurnVoicesMoveAlongARunThatKeptTheTurnsOnlyWhenTheyWereOfTheShownRun) {
    struct Case {
        const char* what;
        std::optional<std::string> voiceRun;  // the run the voices were worked out for
        bool moved;
    };
    for (const auto& c : std::vector<Case>{{"voices of the shown run", "R1", true},
                                           {"voices of no run", std::nullopt, false}}) {
        Fixture fixture;
        auto& state = fixture.state();
        ASSERT_TRUE(state.voiceCache);
        const TurnRef first{"T1", 0, 4};
        const TurnRef second{"T2", 10, 13};
        // The cache is filled under the epoch that begin returns, and store and finish both get
        // that same epoch. The voices are stored for run R1, the one the fixture shows.
        const auto epoch = state.voiceCache->begin(state.session, "R1");
        state.voiceCache->store({TurnEmbedding{"T1", 3.5, FloatVector{{1, 0}}},
                                 TurnEmbedding{"T2", 2.5, FloatVector{{2, 0}}}},
                                {first, second}, "mic", epoch);
        state.voiceCache->finish(epoch);
        fixture.session->voiceAnalyser().voices().setRunID(c.voiceRun);
        // Seeds a match, so that the first case can show the key being dropped when the voices
        // move to the next run.
        fixture.session->voiceAnalyser().voices().matched(ReviewSession::VoiceMatchKey{});
        fixture.session->voiceAnalyser().voices().setEmbeddings(state.voiceCache->embeddings("R1", {first, second}));
        fixture.editQueue().turnKeepingRuns()["R-next"] = "R1";
        auto fresh = fixture.reread();
        fresh.run->id = "R-next";
        // T2 shortened below what a voice needs: its voice no longer stands
        // for it, and no new voice work is owed.
        for (auto& turn : fresh.projection->turns) {
            // T2 now lasts from 10 to 11.5, which is 1.5 s. The turn voice seeded for it above
            // covered the longer turn.
            if (turn.id == "T2") turn.end = 11.5;
        }

        fixture.session->labelRereads().adopt({.fresh = fresh});

        EXPECT_EQ(state.snapshot.run->id, "R-next") << c.what;
        // Moving renames the run on both the held voices and the cache, so R1 no longer covers T1
        // afterwards. The match key goes, and of the two voices just T1's is left, as T2 changed
        // its length.
        if (c.moved) {
            EXPECT_EQ(fixture.session->voiceAnalyser().voices().runID(), "R-next") << c.what;
            EXPECT_FALSE(fixture.session->voiceAnalyser().voices().matchKey()) << c.what;
            EXPECT_EQ(fixture.session->voiceAnalyser().voices().embeddings().size(), 1u) << c.what;
            EXPECT_TRUE(fixture.session->voiceAnalyser().voices().embeddings().contains("T1")) << c.what;
            EXPECT_TRUE(state.voiceCache->covers("R-next", first)) << c.what;
            EXPECT_FALSE(state.voiceCache->covers("R1", first)) << c.what;
        } else {
            // Voices that belong to no run cannot be tied to the kept turns, so both stay as they
            // were, including the one of the shortened T2, and the cache still answers for R1.
            EXPECT_EQ(fixture.session->voiceAnalyser().voices().runID(), std::nullopt) << c.what;
            EXPECT_FALSE(fixture.session->voiceAnalyser().voices().matchKey()) << "the matching of voices of no run keeps no key: " << c.what;
            EXPECT_EQ(fixture.session->voiceAnalyser().voices().embeddings().size(), 2u) << c.what;
            EXPECT_TRUE(state.voiceCache->covers("R1", first)) << "the cache is left alone: " << c.what;
        }
    }
}

TEST(ReviewSessionAdoption, ALineOfAnotherWriterCountsAsAChangeElsewhereAndRefusesQueuedChanges) {
    // Declared before the fixture, so the program is set before the session opens and set back
    // after the session is destroyed.
    const AsTheApp app;
    Fixture fixture;
    const LogCapture capture;
    const auto stale = fixture.queued(Operation::Lifecycle::queued());
    // Has to be waiting before adopt, since the refusal of the queued change is read from it at
    // the end.
    const auto waited = waiter(fixture, stale);
    auto fresh = fixture.reread();
    fresh.journal.edits.push_back(lineOf("X1", "cli", std::nullopt));

    EXPECT_FALSE(fixture.session->labelRereads().adopt({.fresh = fresh, .matching = acceptingAll()}))
        << "a line of the command line is never the review's own";
    // The emptied queue and the waiter's error are looked at after this, once the pending work has
    // had its turn.
    fixture.pump();

    EXPECT_EQ(countOf(fixture.lines(capture), fixture.changedElsewhereLine(1, false)), 1u);
    EXPECT_EQ(fixture.editQueue().externalVersion(), fixture.editQueue().savedVersion());
    EXPECT_TRUE(fixture.editQueue().operations().empty());
    EXPECT_EQ(waited->error, std::string(ReviewSession::changedElsewhere));
}

TEST(ReviewSessionAdoption, AClaimTakesTheNewestBatchItAcceptsForItsOperation) {
    Fixture fixture;
    const LogCapture capture;
    // Unlike the queued operation of the test before, this one is running, and it is handed to
    // adopt together with its claim.
    const auto op = fixture.queued(Operation::Lifecycle::running());
    auto fresh = fixture.reread();
    fresh.journal.edits.push_back(lineOf("E1", "app", "B-old"));
    fresh.journal.edits.push_back(lineOf("E2", "app", "B-new"));
    fresh.journal.edits.push_back(lineOf("E3", "app", "B-new"));

    EXPECT_TRUE(fixture.session->labelRereads().adopt({.fresh = fresh, .op = op, .matching = acceptingAll()}));

    EXPECT_EQ(op->batches, (std::vector<std::string>{"B-new"}));
    // Three lines are new. E2 and E3 belong to B-new and go to the operation, which leaves E1 of
    // B-old as the one other line.
    EXPECT_EQ(countOf(fixture.lines(capture), fixture.changedElsewhereLine(1, false)), 1u)
        << "the older batch is someone else's";
}

TEST(ReviewSessionAdoption, SettledUnreloadedOperationsGetTheirSplitIdsAndUndoEntries) {
    struct Case {
        const char* what;
        std::size_t savedLines;
        bool splitsRecorded;
    };
    for (const auto& c : std::vector<Case>{{"a batch of every action", 2, true},
                                           {"a batch with fewer lines than the actions", 1, false}}) {
        Fixture fixture;
        const std::vector<SpeakerEditAction> actions{splitOf("T1"),
                                                     SpeakerEditAction{SpeakerEditAction::Rename{"S2", "Bo"}}};
        // The actions are passed twice: as the edit to save and as the changes shown ahead of the
        // save. The split among them gets a provisional id, read below from optimisticIDs.
        auto unread = Operation::make(Operation::Edit{actions}, 0, fixture.oldRun(), actions);
        // Sets up an operation whose save went through but whose result was not reread: flagged,
        // holding a claim, and kept in the unreloaded list until a reread settles it.
        unread->savedUnreloaded = true;
        unread->claims.push_back(acceptingAll());
        fixture.editQueue().unreloaded().push_back(unread);
        auto fresh = fixture.reread();
        fresh.journal.edits.push_back(lineOf("E1", "app", "B1", splitOf("T1")));
        if (c.savedLines == 2)
            fresh.journal.edits.push_back(
                lineOf("E2", "app", "B1", SpeakerEditAction{SpeakerEditAction::Rename{"S2", "Bo"}}));

        // False again, although the waiting operation is settled below: that happens through its
        // own claim, not through an operation passed to this call.
        EXPECT_FALSE(fixture.session->labelRereads().adopt({.fresh = fresh})) << c.what;

        EXPECT_TRUE(fixture.editQueue().unreloaded().empty()) << c.what;
        EXPECT_FALSE(unread->savedUnreloaded) << c.what;
        EXPECT_TRUE(unread->claims.empty()) << c.what;
        EXPECT_EQ(unread->batches, (std::vector<std::string>{"B1"})) << c.what;
        // With two lines for two actions they can be paired in order, so the split's provisional
        // id maps to line E1. With one line for two actions the pairing is not certain and no id
        // is recorded.
        if (c.splitsRecorded) {
            EXPECT_EQ(fixture.editQueue().editIDMap(),
                      (std::map<std::string, std::string>{{unread->optimisticIDs.at(0), "E1"}}))
                << c.what;
        } else {
            EXPECT_TRUE(fixture.editQueue().editIDMap().empty()) << c.what;
        }
        // The undo entry does not depend on that pairing: it names the batch, which is known in
        // both cases.
        ASSERT_EQ(fixture.session->undoStack().entries().size(), 1u) << c.what;
        EXPECT_EQ(fixture.session->undoStack().entries().front().batches, (std::vector<std::string>{"B1"})) << c.what;
    }
}

TEST(ReviewSessionAdoption, LabelsNotOnTheCurrentTranscriptAreRefusedWhileAHeadIsOwed) {
    Fixture fixture;
    const LogCapture capture;
    const ReviewWordEdits::OwedHead owed{"TR-1", fixture.oldRun(), false};
    fixture.session->wordEdits().setOwedHead(owed);
    // The id, run and version are taken before adopt, as the checks must compare with what was
    // shown then.
    const auto id = fixture.state().snapshot.manifest.id;
    const auto run = fixture.oldRun();
    const auto version = fixture.editQueue().savedVersion();
    auto fresh = fixture.reread();
    // This flag is what gets the labels refused. The other run id below makes it visible if the
    // snapshot is replaced all the same.
    fresh.transcriptChanged = true;
    fresh.run->id = "R-other";

    EXPECT_FALSE(fixture.session->labelRereads().adopt({.fresh = fresh}));

    EXPECT_EQ(fixture.state().snapshot.run->id, run) << "the old snapshot stays";
    EXPECT_FALSE(fixture.state().snapshot.transcriptChanged);
    EXPECT_EQ(fixture.session->wordEdits().owedHead(), owed);
    // A refused reread leaves the saved version alone, whereas an adopted one raises it even when
    // nothing changed.
    EXPECT_EQ(fixture.editQueue().savedVersion(), version);
    EXPECT_EQ(countOf(fixture.lines(capture),
                      "Session " + id +
                          ": labels reread while a speaker head is owed are not on the current transcript; "
                          "review stays read-only"),
              1u);

    fixture.session->labelRereads().adopt({.fresh = fixture.reread()});
    EXPECT_FALSE(fixture.session->wordEdits().owedHead()) << "labels on the current transcript clear it";
}

const std::string problem = "The change was saved, but the window could not reread the speaker labels: disk gone.";
// Built from the string above, which works because constants at namespace scope in one source file
// are initialised in the order they stand.
const std::string readOnly = problem + " The review is read-only until they are reread.";

TEST(ReviewSessionAdoption, AnUnreadRereadMakesTheReviewReadOnlyAndSaysWhy) {
    Fixture fixture;
    const auto running = fixture.queued(Operation::Lifecycle::running());
    const LogCapture capture;

    // No claim means there is nothing to recognise the saved lines by later, so the running
    // operation is not marked as waiting for a reread.
    fixture.session->labelRereads().holdUnreread(std::nullopt, problem);

    EXPECT_EQ(fixture.state().reloadProblem, readOnly);
    EXPECT_FALSE(fixture.session->editability().isEditable());
    EXPECT_EQ(fixture.changes, 1);
    EXPECT_FALSE(running->savedUnreloaded) << "without a claim the queue is left alone";
    EXPECT_TRUE(running->claims.empty());
    const auto lines = capture.messages("review");
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Session " + fixture.state().snapshot.manifest.id +
                             ": labels could not be reread; review read-only until they are"),
              1);
}

TEST(ReviewSessionAdoption, AnUnreadRereadLeavesTheRunningOperationItsClaimForALaterReread) {
    struct Case {
        const char* what;
        Operation::Lifecycle first;
        bool held;
    };
    const std::vector<Case> cases{
        {"the running operation", Operation::Lifecycle::running(), true},
        {"a queued first operation", Operation::Lifecycle::queued(), false},
    };
    for (const auto& c : cases) {
        Fixture fixture;
        // Queued first, so it is at the front when the claim is handed out. The front operation
        // gets the claim if it is running; the one behind it stays untouched in both cases.
        const auto first = fixture.queued(c.first);
        const auto later = fixture.queued(Operation::Lifecycle::queued());

        fixture.session->labelRereads().holdUnreread([](const std::vector<SpeakerEdit>&) { return true; }, problem);

        EXPECT_EQ(first->savedUnreloaded, c.held) << c.what;
        EXPECT_EQ(first->claims.size(), c.held ? 1u : 0u) << c.what;
        EXPECT_FALSE(later->savedUnreloaded) << c.what;
        EXPECT_TRUE(later->claims.empty()) << c.what;
        EXPECT_EQ(fixture.state().reloadProblem, readOnly) << c.what;
    }
}

TEST(ReviewSessionAdoption, AReviewWithNothingQueuedIsHeldReadOnlyToo) {
    Fixture fixture;
    // There is no front operation to take the claim here, so the empty queue has to be tolerated
    // and the read-only message still set.
    fixture.session->labelRereads().holdUnreread([](const std::vector<SpeakerEdit>&) { return true; }, "Gone.");
    EXPECT_EQ(fixture.state().reloadProblem, "Gone. The review is read-only until they are reread.");
    EXPECT_TRUE(fixture.editQueue().operations().empty());
}

}  // namespace ReviewSessionAdoptionTests
}  // namespace auren
