/*
 * Checks what a review session holds when it is made, what it shows, and how it queues and drains
 * operations. Review prepares a labelled meeting on disk, and its open method loads it and makes
 * the session on a manual executor with a scripted engine that counts its calls. Queuing changes
 * the shown state at once, while the operations themselves wait until the executor is run, so a
 * test can look at the state before and after. Tests about lists and refusals skip the drain and
 * place operations in the queue directly. The last two cover the export wait, also after its
 * session is gone.
 */
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Review/Voices/CachedVoiceSampleExtractor.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "Support/LabelledSession.hpp"
#include "Support/ReviewOpening.hpp"
#include "Support/ScriptedReviewEngine.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ReviewSessionTests {

using namespace std::chrono_literals;
using Operation = ReviewSession::Operation;
using Lifecycle = Operation::Lifecycle;
using testsupport::LabelledSession;
using testsupport::ScriptedReviewEngine;

SpeakerEditAction rename(std::string speakerID, std::string name) {
    return SpeakerEditAction{SpeakerEditAction::Rename{std::move(speakerID), std::move(name)}};
}

// An extractor that is never asked: the factory only wires it.
using testsupport::UnaskedExtractor;

// A labelled meeting (S1, S2, S1 on run R1) read with load, and a review of
// it on a manual main executor with the scripted engine.
struct Review {
    // Declared first and so destroyed last: the meeting outlives the session member that was read
    // from it.
    LabelledSession meeting;
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<ScriptedReviewEngine> engine = ScriptedReviewEngine::make();
    // Null until open is called; a test that makes its own session leaves it so.
    std::shared_ptr<ReviewSession> session;
    // Counts the calls of the change callback that open installs.
    int changes = 0;

    // The journaled actions are written after the labels and before the meeting is closed, so the
    // first load already finds them.
    explicit Review(const std::vector<SpeakerEditAction>& journaled = {}) {
        meeting.label({"S1", "S2", "S1"});
        if (!journaled.empty()) meeting.journal(journaled);
        meeting.close();
    }

    ReviewSession::Loaded load() const { return ReviewReading::load(meeting.session(), std::nullopt, testsupport::testEnv()); }
    ReviewSession::Services services() const {
        return {.main = main, .engine = engine, .timer = timer, .session = meeting.session(), .env = SystemEnv::host()};
    }
    // The returned state belongs to the session, so the reference dangles once the session is
    // reset. The callback captures this object's address, so a Review must stay where it was
    // built. It is installed after the session is made, so changes starts from zero there.
    ReviewSession::State& open() {
        session = ReviewSession::make(services(), load());
        session->setOnChange([this] { ++changes; });
        return session->state();
    }
};

// The segment beside the request is left empty, as these tests look at the request's text and
// lifecycle.
Operation::EditWords wordEdit(TranscriptWordEdit::Request request) {
    return Operation::EditWords{std::move(request), TranscriptSegment{}};
}
TranscriptWordEdit::Request typing(std::string segmentID, std::string text) {
    TranscriptWordEdit::Request request;
    request.segmentID = std::move(segmentID);
    request.first = 0;
    request.end = 1;
    request.text = std::move(text);
    return request;
}
// An operation not queued through the session, standing where `lifecycle` says.
std::shared_ptr<Operation> standing(Operation::Kind kind, Lifecycle lifecycle) {
    // Setting the lifecycle directly puts an operation in a state such as running or finished
    // without an engine or a drain.
    auto operation = Operation::make(std::move(kind), 0, "R1");
    operation->lifecycle = lifecycle;
    return operation;
}

// The segment's ID is enough to tell two moves apart when lists are compared.
ReviewWordMove move(std::string segmentID) {
    ReviewWordMove moved;
    moved.segmentID = std::move(segmentID);
    return moved;
}

// Pins the starting value of the state field by field, both what is carried over from the load and
// what the services configure.
TEST(ReviewSession, FactoryGivesEveryFieldItsValueAfterOpening) {
    Review review;
    ReviewSession::Loaded loaded = review.load();
    loaded.editedExports = {"edited-transcript.txt"};
    // Copied before the load is moved into the factory, since the checks below compare against it.
    const auto snapshot = loaded.snapshot;
    ReviewSession::Services services = review.services();
    services.exportDelay = 3s;
    services.sampleDelay = 700ms;
    services.analyseVoices = false;
    const auto session = ReviewSession::make(std::move(services), std::move(loaded));
    const auto& state = session->state();

    // The revision is made of the word moves read, the words' epoch and the run, so a new session
    // stands at 0, 0 and R1.
    EXPECT_EQ(session->shown().revision(), (ReviewRevision{0, 0, "R1"}));
    EXPECT_TRUE(session->shown().shownWordMoves().empty());
    EXPECT_EQ(state.session, review.meeting.session());
    EXPECT_EQ(state.snapshot.manifest.id, snapshot.manifest.id);
    ASSERT_TRUE(state.projection);
    EXPECT_EQ(state.projection, snapshot.projection);
    // The shown and the saved projection start out equal; they part when a queued action is shown
    // before it is saved.
    EXPECT_EQ(state.savedProjection, snapshot.projection);
    EXPECT_EQ(state.segments.size(), 3U);
    EXPECT_EQ(state.segments.at("seg-2").text, snapshot.transcript.segments[1].text);
    EXPECT_EQ(state.knownEditedExports, (std::set<std::string>{"edited-transcript.txt"}));
    EXPECT_TRUE(state.movedAsideExports.empty());
    EXPECT_EQ(state.exports->delay(), 3s);
    EXPECT_FALSE(session->exports().pending);
    EXPECT_FALSE(session->exports().problem);
    EXPECT_EQ(session->sampleSync().samples().delay(), 700ms);
    EXPECT_FALSE(state.analyseVoices);
    ASSERT_TRUE(state.voiceCache);
    EXPECT_FALSE(state.extractor) << "no base extractor, so none";
    EXPECT_FALSE(state.baseExtractor);
    EXPECT_EQ(state.voiceAnalysis, ReviewSession::VoiceAnalysis::off());
    EXPECT_EQ(session->wordCheckReads().reads(), 1);
    EXPECT_FALSE(state.activity);
    EXPECT_TRUE(session->editQueue().operations().empty());
    EXPECT_FALSE(session->editQueue().draining());
    EXPECT_EQ(session->editQueue().savedVersion(), 0);
    EXPECT_FALSE(session->editQueue().closed());
    // The counters go up from zero, so a sum of 0 means that no drain, recompute or voice pass
    // took place.
    EXPECT_EQ(review.engine->drainsStarted + review.engine->recomputes + review.engine->voicePasses, 0)
        << "making a session starts nothing";
    EXPECT_EQ(review.main->pendingCount(), 0U);
}

// The store's setting is the starting value for learning, after which the two are independent.
// Both values are tried so that a fixed default could not pass.
TEST(ReviewSession, LearnsVoicesAsTheStoreRemembersThemAndWrapsTheBaseExtractorInItsCache) {
    for (const bool remember : {true, false}) {
        Review review;
        ReviewSession::Loaded loaded = review.load();
        loaded.rememberVoices = remember;
        ReviewSession::Services services = review.services();
        services.baseExtractor = std::make_shared<UnaskedExtractor>();
        const auto base = services.baseExtractor;
        const auto session = ReviewSession::make(std::move(services), std::move(loaded));
        const auto& state = session->state();

        EXPECT_EQ(state.learnVoices, remember);
        EXPECT_EQ(state.rememberVoices, remember);
        // Flipping the choice must leave the remembered setting as loaded.
        session->setLearnVoices(!remember);
        EXPECT_EQ(state.rememberVoices, remember) << "learning is the window's own choice afterwards";

        EXPECT_EQ(state.baseExtractor, base);
        const auto cached = std::dynamic_pointer_cast<CachedVoiceSampleExtractor>(state.extractor);
        // The cast gives null for another extractor type, so this has to stop the test before the
        // pointer is used.
        ASSERT_TRUE(cached);
        EXPECT_EQ(cached->fallback(), base);
        // The extractor shares the state's own cache object and does not make a second one.
        EXPECT_EQ(cached->cache(), state.voiceCache);
    }
}

TEST(ReviewSession, ShownTurnsFollowShowsShortInterjections) {
    Review review;
    auto& state = review.open();
    ASSERT_TRUE(state.projection);
    // A hidden interjection, so that the two lists differ.
    auto projection = *state.projection;
    auto hidden = projection.shownTurnsWithHidden.front();
    hidden.id = "T-hidden";
    // The hidden turn goes into one list and not the other. Without it both lists could be equal
    // and the switch would prove nothing.
    projection.shownTurnsWithHidden.push_back(hidden);
    review.session->show(projection);

    EXPECT_EQ(review.session->shown().shownTurns(), projection.shownTurns);
    review.session->setShowsShortInterjections(true);
    EXPECT_EQ(review.session->shown().shownTurns(), projection.shownTurnsWithHidden);
    review.session->setShowsShortInterjections(false);
    EXPECT_EQ(review.session->shown().shownTurns(), projection.shownTurns);
    EXPECT_EQ(review.changes, 0) << "setting shows no change by itself";
}

// A remembered refusal belongs to the projection it was given for. Showing one drops the answers
// even when, as here, it is the saved projection again.
TEST(ReviewSession, ShowingAProjectionForgetsTheRefusalAnswers) {
    Review review;
    auto& state = review.open();
    review.session->wordCheckReads().remember("seg-1 0 2", "Those words cannot be edited.");
    review.session->show(state.savedProjection);
    EXPECT_TRUE(review.session->wordCheckReads().answers().empty());
}

TEST(ReviewSession, ShownWordMovesAndRevisionFollowWhatTheSnapshotContains) {
    Review review;
    review.open();
    ReviewEditQueue& queue = review.session->editQueue();
    queue.wordMoves() = {move("seg-1"), move("seg-2"), move("seg-3")};
    EXPECT_TRUE(review.session->shown().shownWordMoves().empty()) << "none read yet";
    // The moves read count a prefix of the list: with three moves and a count of 2, seg-1 and
    // seg-2 are shown and seg-3 is not yet.
    queue.setMovesRead(2);
    queue.setWordsEpoch(5);
    EXPECT_EQ(review.session->shown().shownWordMoves(), (std::vector<ReviewWordMove>{move("seg-1"), move("seg-2")}));
    EXPECT_EQ(review.session->shown().revision(), (ReviewRevision{2, 5, "R1"}));
}

// Running and queued word edits both count as unsaved and are listed in queue order. The finished
// edit is left out, and so are the label edit and the reload, which carry no typed words.
TEST(ReviewSession, UnsavedWordEditsListWhatWasTypedOfEditsNotFinished) {
    Review review;
    review.open();
    ReviewEditQueue& queue = review.session->editQueue();
    queue.operations() = {
        standing(wordEdit(TranscriptWordEdit::Request::restoring("seg-2")), Lifecycle::running()),
        standing(wordEdit(typing("seg-1", "  two   words ")), Lifecycle::queued()),
        standing(wordEdit(typing("seg-1", "\ttabs\nand\u00a0lines")), Lifecycle::queued()),
        standing(wordEdit(typing("seg-3", "saved")), Lifecycle::finished(true)),
        standing(Operation::Edit{{rename("S1", "Ada")}, false}, Lifecycle::queued()),
        standing(Operation::Reload{}, Lifecycle::queued()),
    };
    // Runs of white space become one space and the ends are trimmed, with the tab, the line break
    // and the no-break space treated alike. A restore has no typed text, so a phrase naming its
    // segment stands in for it.
    EXPECT_EQ(review.session->queueDisplay().unsavedWordEdits(),
              (std::vector<std::string>{"(restore of deleted words, segment seg-2)", "two words", "tabs and lines"}));
}

TEST(ReviewSession, FailedWordEditsAtCloseListFailuresThenTheEditRefusedAtClosing) {
    Review review;
    auto& state = review.open();
    // The operation starts as running and is then finished with the error, so its result is set in
    // the way a real failure sets it.
    const auto failed = [](std::string text, std::exception_ptr error) {
        auto operation = standing(wordEdit(typing("seg-1", std::move(text))), Lifecycle::running());
        operation->finish(error);
        return operation;
    };
    const auto refused = std::make_exception_ptr(AurenError::invalidInput("Those words changed meanwhile."));
    auto saved = standing(wordEdit(typing("seg-1", "kept")), Lifecycle::running());
    saved->wordEditResult = ReviewWordEdit{"a", "kept"};
    saved->finish();
    // It carries the same error as a listed word edit, so its kind is the one thing that keeps it
    // out of the list.
    auto otherKind = standing(Operation::Edit{{rename("S1", "Ada")}, false}, Lifecycle::running());
    otherKind->finish(refused);

    // Set before the closing edits, yet expected last in the list: the order does not follow the
    // order of assignment.
    state.refusedAtClose = ReviewSession::FailedWordEdit{"left open", "The review is closing."};
    state.closingWordEdits = {
        failed("cancelled one", std::make_exception_ptr(CancellationError())),
        failed("  first   failure ", refused),
        saved,
        standing(wordEdit(typing("seg-1", "still queued")), Lifecycle::queued()),
        otherKind,
        failed("second failure", std::make_exception_ptr(AurenError::io("The disk is full."))),
    };

    // Of the six closing edits two remain. The cancelled one is not a failure, the saved one has
    // no error, the queued one has no result yet, and the last one left out is no word edit.
    EXPECT_EQ(review.session->queueDisplay().failedWordEditsAtClose(),
              (std::vector<ReviewSession::FailedWordEdit>{{"first failure", "Those words changed meanwhile."},
                                                          {"second failure", "The disk is full."},
                                                          {"left open", "The review is closing."}}));
    state.refusedAtClose.reset();
    EXPECT_EQ(review.session->queueDisplay().failedWordEditsAtClose().size(), 2U);
}

// Renaming one member of a joined speaker has to rename them all, or the group would fall apart
// into Ada and Bea. The executor is not run until the end, so the checks before that see the
// optimistic state.
TEST(ReviewSession, QueuedActionOnAJoinedSpeakerReachesEveryMemberAndShowsBeforeAnythingRuns) {
    // S1 and S2 share a name, so they are shown joined.
    Review review({rename("S1", "Ada"), rename("S2", "Ada")});
    auto& state = review.open();
    // Nonzero values are set so that the operation's basis and moves seen cannot match by default:
    // version 4 gives basis 4, and two moves give 2.
    review.session->editQueue().setSavedVersion(4);
    review.session->editQueue().wordMoves() = {move("seg-1"), move("seg-2")};
    int finishedSeen = 0;
    review.session->hooks().operationFinished = [&finishedSeen](Operation&) { ++finishedSeen; };

    const auto operation = review.session->queued(Operation::Edit{{rename("S1", "Bea")}, false}, {rename("S1", "Bea")});

    EXPECT_EQ(operation->optimistic, (std::vector<SpeakerEditAction>{rename("S1", "Bea"), rename("S2", "Bea")}));
    EXPECT_EQ(operation->basis, 4);
    EXPECT_EQ(operation->runID, "R1");
    // Counts the moves in the queue's list, although none of them is marked as read.
    EXPECT_EQ(operation->movesSeen, 2);
    EXPECT_TRUE(review.engine->ran.empty()) << "nothing ran yet";
    EXPECT_EQ(review.session->editQueue().operations(), (std::vector<std::shared_ptr<Operation>>{operation}));
    ASSERT_TRUE(state.projection);
    bool shown = false;
    for (const auto& speaker : state.projection->speakers) {
        EXPECT_NE(speaker.name, "Ada");
        shown = shown || speaker.name == "Bea";
    }
    EXPECT_TRUE(shown) << "the new name shows at once";
    // The new name is laid over the saved labels for display; the saved projection still equals
    // the snapshot's.
    EXPECT_EQ(state.savedProjection, state.snapshot.projection) << "the saved labels are untouched";

    review.main->runUntilIdle();
    EXPECT_EQ(operation->lifecycle, Lifecycle::finished(true));
    EXPECT_EQ(finishedSeen, 1) << "the session's observer is the operation's";
}

TEST(ReviewSession, QueuedWithoutOptimisticActionsShowsNoneAndTakesNoRunWithoutOne) {
    Review review;
    auto& state = review.open();
    // The run an operation belongs to is taken from the snapshot when it is queued, so without a
    // run it has none.
    state.snapshot.run.reset();
    const auto operation = review.session->queued(Operation::Reload{});
    EXPECT_TRUE(operation->optimistic.empty());
    EXPECT_FALSE(operation->runID);
    review.main->runUntilIdle();
}

TEST(ReviewSession, WithoutAProjectionTheActionsAreKeptAsGiven) {
    Review review({rename("S1", "Ada"), rename("S2", "Ada")});
    auto& state = review.open();
    // Both projections are dropped, since the joined members are found through a projection. S2 is
    // therefore not added, unlike in the test with the same names above.
    state.savedProjection.reset();
    review.session->show(std::nullopt);
    const auto operation = review.session->queued(Operation::Edit{{rename("S1", "Bea")}, false}, {rename("S1", "Bea")});
    EXPECT_EQ(operation->optimistic, (std::vector<SpeakerEditAction>{rename("S1", "Bea")}));
    review.main->runUntilIdle();
}

// One operation of kind number `number`, its payload left empty.
Operation::Kind kindNumbered(std::size_t number) {
    // The numbers follow the order of the kinds in the variant. A kind added at its end needs a
    // case here: the default would give Exports again, and the test below would then count no hold
    // where it expects one.
    switch (number) {
        case 0: return Operation::Edit{};
        case 1: return Operation::Link{};
        case 2: return Operation::AssignPerson{rename("S1", "Ada"), "S1", "P1", false};
        case 3: return Operation::ConfirmAll{};
        case 4: return Operation::MarkSelf{};
        case 5: return Operation::Undo{Operation::UndoTarget::saved({})};
        case 6: return Operation::RevertWordFix{};
        case 7: return wordEdit(typing("seg-1", "x"));
        case 8: return Operation::Relabel{};
        case 9: return Operation::Reload{};
        default: return Operation::Exports{};
    }
}

TEST(ReviewSession, EveryKindButExportsHoldsTheSampleSync) {
    Review review;
    review.open();
    for (std::size_t number = 0; number < std::variant_size_v<Operation::Kind>; ++number) {
        // Taken before each queuing, because the holds add up over the loop.
        const int before = review.engine->sampleSyncHolds;
        review.session->queued(kindNumbered(number));
        const bool exports = number == Operation::number(Operation::Exports{});
        EXPECT_EQ(review.engine->sampleSyncHolds - before, exports ? 0 : 1) << "kind " << number;
    }
    review.main->runUntilIdle();
    // The kinds are queued on one drain, which has to run them all and not stop at one.
    EXPECT_EQ(review.engine->ran.size(), std::variant_size_v<Operation::Kind>);
}

// A drain takes whatever the queue holds, so a second operation joins the one under way. Two
// drains at once could run operations out of order or side by side.
TEST(ReviewSession, TwoQueuedInARowStartTheDrainOnce) {
    Review review;
    review.open();
    ReviewEditQueue& queue = review.session->editQueue();
    const auto first = review.session->queued(Operation::Edit{{rename("S1", "Ada")}, false}, {rename("S1", "Ada")});
    const auto second = review.session->queued(Operation::Reload{});
    EXPECT_EQ(review.engine->drainsStarted, 1);
    // The flag is set on queuing, before the executor has run anything; the second call relies on
    // that to see that a drain exists.
    EXPECT_TRUE(queue.draining());

    review.main->runUntilIdle();
    EXPECT_EQ(review.engine->ran, (std::vector<std::shared_ptr<Operation>>{first, second}));
    EXPECT_FALSE(queue.draining());
    EXPECT_TRUE(queue.operations().empty());

    review.session->queued(Operation::Reload{});
    EXPECT_EQ(review.engine->drainsStarted, 2) << "a drained queue starts again";
    review.main->runUntilIdle();
}

// The status and the optimistic labels are both set before the window is told, so one call covers
// them.
TEST(ReviewSession, QueuedOnAnIdleQueueShowsTheStatusAndTellsTheWindowOnce) {
    Review review;
    auto& state = review.open();
    review.session->queued(Operation::Edit{{rename("S1", "Ada")}, false}, {rename("S1", "Ada")});
    EXPECT_EQ(state.activity, "Saving…");
    EXPECT_EQ(review.changes, 1);
    review.main->runUntilIdle();
    EXPECT_FALSE(state.activity);
}

TEST(ReviewSession, QueuedBehindARunningOperationLeavesItsStatus) {
    Review review;
    auto& state = review.open();
    // The engine stops inside the relabelling, so running the executor to idle returns with that
    // operation still running.
    review.engine->holdNext = true;
    const auto relabel = review.session->queued(Operation::Relabel{{"session", "diarize"}});
    review.main->runUntilIdle();
    ASSERT_TRUE(review.engine->isHolding());
    ASSERT_EQ(relabel->lifecycle, Lifecycle::running());
    // Changes made while the relabelling started are left out of the count, so the next check sees
    // just those of the second queuing.
    const int changes = review.changes;

    const auto edit = review.session->queued(Operation::Edit{{rename("S1", "Ada")}, false}, {rename("S1", "Ada")});
    EXPECT_EQ(state.activity, "Labelling speakers again…");
    EXPECT_EQ(review.changes, changes + 1);
    EXPECT_EQ(review.engine->drainsStarted, 1);

    review.engine->release();
    review.main->runUntilIdle();
    // The drain that was held goes on to the edit once it is released, without a second start.
    EXPECT_EQ(edit->lifecycle, Lifecycle::finished(true));
    EXPECT_FALSE(review.session->editQueue().draining());
}

TEST(ReviewSession, TheExportWaitRunsOnlyWhileTheReviewIsOpenAndUnpaused) {
    Review review;
    auto& state = review.open();
    // The same predicate is asked again after each change, so it must read the queue at the time
    // of the call and not remember an answer.
    const auto& canRun = state.exports->canRun;
    EXPECT_TRUE(canRun());
    review.session->editQueue().pauses().push_back({ReviewMaintenance::Hold(ReviewMaintenance::Command::cleanUp), "Cleaning up."});
    EXPECT_FALSE(canRun());
    review.session->editQueue().pauses().clear();
    review.session->editQueue().close();
    EXPECT_FALSE(canRun());
    // The queue is opened again so that the last refusal can come from the missing session alone
    // and not from the closed flag.
    review.session->editQueue().setClosed(false);

    // The copied pointer keeps the scheduler alive; the state that held it goes away with the
    // session.
    const auto exports = state.exports;
    review.session.reset();
    EXPECT_FALSE(exports->canRun()) << "the scheduler does not keep the session";
}

TEST(ReviewSession, AFiredExportWaitQueuesOneRewriteWithoutHoldingTheSampleSync) {
    Review review;
    auto& state = review.open();
    // The scripted error is the outcome of the first operation the engine runs, which will be the
    // rewrite.
    review.engine->outcomes.push_back(std::make_exception_ptr(AurenError::io("The exports could not be written.")));
    const auto firing = launch(review.main, state.exports->fire());
    // A single step lets the firing queue its operation but leaves it unrun, so it can still be
    // looked at in the queue.
    review.main->runOne();
    ASSERT_EQ(review.session->editQueue().operations().size(), 1U);
    const auto operation = review.session->editQueue().operations().front();
    EXPECT_TRUE(std::holds_alternative<Operation::Exports>(operation->kind));
    EXPECT_TRUE(operation->optimistic.empty());
    EXPECT_EQ(review.engine->sampleSyncHolds, 0);

    review.main->runUntilIdle();
    ASSERT_TRUE(firing.isFinished());
    EXPECT_NO_THROW(firing.get()) << "the failure stays the operation's";
    // The error is kept in the operation's result, and the firing task ends normally.
    EXPECT_TRUE(operation->result && *operation->result);

    // Once the session is gone, a firing does nothing.
    const auto exports = state.exports;
    review.session.reset();
    const auto late = launch(review.main, exports->fire());
    review.main->runUntilIdle();
    EXPECT_NO_THROW(late.get());
    // Still the one drain of the first firing: the late one queued nothing.
    EXPECT_EQ(review.engine->drainsStarted, 1);
}

}  // namespace ReviewSessionTests
}  // namespace auren
