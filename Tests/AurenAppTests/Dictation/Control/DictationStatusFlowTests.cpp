/*
 * Sends scripted dictation phases through the status flow and checks the status line, the overlay,
 * the kept text and the history outcome that follow. ResultFlow joins the flow and the result
 * keeper to one shared state, one session, a manual executor and a manual timer, so timed work
 * waits until a test calls pass(). A test mostly calls press() to await a result and then
 * receive() for one phase after another; some set session->insertedText in between, in place of
 * real writing into a field. The plain flags and counters of the fixture are read or raised when a
 * callback runs, so a test can change an answer midway.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Dictation/Overlay/DictationLevelView.hpp"
#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Control/DictationClipboard.hpp"
#include "AurenApp/Dictation/Control/DictationOverlayLink.hpp"
#include "AurenAppModel/Dictation/Control/DictationStatusFlow.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace DictationStatusFlowTests {

using namespace std::chrono_literals;

// The status flow over the real overlay, the desktop's clipboard (or one
// that refuses) and a clock the test moves.
struct ResultFlow {
    // The first member, because members are initialised in declaration order: the application
    // object has to exist before the overlay link below is made. The comma expression calls
    // testApplication() for its effect and stores true.
    bool applicationMade = (apptests::testApplication(), true);
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    // One timer serves both the overlay link and the keeper, so a single pass() moves the
    // overlay's hide and the kept result's expiry together.
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    std::shared_ptr<DictationOverlayLink> link = DictationOverlayLink::make(main, timer);
    std::shared_ptr<DictationSwitchState> state = std::make_shared<DictationSwitchState>();
    std::shared_ptr<DictationSessionState> session = std::make_shared<DictationSessionState>();
    bool preview = true;
    // The answer to controllerIdle. receive() overwrites it at each status, so setting it by hand
    // lasts only until the next one.
    bool idle = false;
    // Unlike idle, this is not touched by receive(): a test that wants a dictation to count as
    // running sets it itself.
    bool busy = false;
    bool focusMoved = false;
    bool refuseClipboard = false;
    int rebuilt = 0;
    int cancelled = 0;
    std::shared_ptr<DictationResultKeeper> keeper;
    std::unique_ptr<DictationStatusFlow> flow;

    // The keeper is made before the flow because the flow's context holds it. The callbacks
    // capture this, so the fixture must not be copied or moved once built; each test keeps it as a
    // local.
    ResultFlow() {
        state->enabled = true;
        // In writeClipboard the flag is tested first, so a refused write never reaches the
        // desktop's clipboard and whatever was copied before stays there.
        keeper = DictationResultKeeper::make(DictationResultRequest{
            .state = state,
            .session = session,
            .main = main,
            .timer = timer,
            .writeClipboard = [this](const std::string& text) { return !refuseClipboard && DictationClipboard::write(text); },
            .controllerIdle = [this] { return idle; },
            .busy = [this] { return busy; },
            .cancelController = [this] { ++cancelled; },
            .overlay = link->control(),
            .rebuildMenu = [this] { ++rebuilt; },
        });
        // Fillers are set to be removed and the correction list is empty, which is why "um, hello
        // there" is expected to show as "Hello there" and a lone "um" as nothing.
        flow = std::make_unique<DictationStatusFlow>(DictationStatusContext{
            .state = state,
            .session = session,
            .keeper = keeper,
            .overlay = link->control(),
            .showPreview = [this] { return preview; },
            .removeFillers = [] { return true; },
            .locale = [] { return std::string("en-US"); },
            .corrections = [] { return CorrectionList(); },
            .focusMoved = [this] { return focusMoved; },
        });
    }
    DictationOverlay& overlay() const { return link->overlay(); }
    // A key press as the session makes it: a result is awaited.
    void press() {
        // Beginning a new wait does not drop the text kept from an earlier dictation; the tests of
        // empty failures and empty results depend on that. historyOutcome is not reset here
        // either, so a test that expects no outcome has to clear it.
        session->retention.begin();
        session->resultText.clear();
        session->resultOriginal.clear();
        session->resultNeedsAttention = false;
        session->forcedStopMessage.reset();
        // A result is compared with this text to find what is still unwritten, so words left from
        // the last dictation would be taken for part of the new one.
        session->insertedText.clear();
        session->latestCommitted.clear();
    }
    void receive(DictationPhase phase, std::string text = {}, std::string committed = {},
                 std::optional<std::string> message = std::nullopt) {
        // Set before the flow runs, so that a controllerIdle call made while this status is
        // handled already answers for the new phase.
        idle = phase == DictationPhase::idle;
        // Each call makes a new utterance ID, so two statuses of one dictation do not share theirs
        // in these tests.
        flow->receive(DictationStatus{.phase = phase,
                                      .utteranceID = UUID::random(),
                                      .text = std::move(text),
                                      .committedText = std::move(committed),
                                      .message = std::move(message)});
    }
    void pass(std::chrono::seconds time) {
        // Two steps: advancing the timer only makes callbacks due and posts their jobs, and the
        // executor then has to run them. Without the second step a hide or an expiry would be due
        // but not done.
        timer->advance(time);
        main->runUntilIdle();
    }
    // isHidden() reads the icon's own flag and not whether it is on screen, so the answer does not
    // depend on the panel being shown.
    bool attention() const { return !overlay().attentionIcon()->isHidden(); }
    std::string title() const { return overlay().titleLabel()->text().toStdString(); }
    std::string words() const { return overlay().previewLabel()->text().toStdString(); }
};

// One status and what must be seen after it. statusLine is the text in the shared state and title
// the overlay's; they differ while listening, where the overlay shows only "Listening" and has a
// hint label beside it.
struct PhaseCase {
    DictationPhase phase;
    std::string text;
    std::optional<std::string> message;
    std::string statusLine;
    std::string title;
    bool hint;
    std::string words;
    bool attention;
    bool listening;
};

TEST(DictationStatusFlow, EachPhaseSetsTheStatusLineAndTheOverlay) {
    ResultFlow app;
    app.press();
    // The rows run in the order of a real dictation on one fixture, after a single press. The
    // order matters at the end: the last row is a finalizing status with a message, and the checks
    // after the loop use the forced stop it leaves in the session.
    const std::vector<PhaseCase> cases{
        {DictationPhase::preparing, "", std::nullopt, "Preparing \u2014 wait before speaking",
         "Preparing \u2014 wait before speaking", false, "Release to stop \u00b7 Esc to cancel", false, false},
        {DictationPhase::listening, "", std::nullopt, "Listening \u2014 release Right Alt to finish", "Listening", true,
         "Speak now", false, true},
        // Only fillers: an empty preview, not the placeholder.
        {DictationPhase::listening, "um", std::nullopt, "Listening \u2014 release Right Alt to finish", "Listening",
         true, "", false, true},
        {DictationPhase::listening, "um, hello there", std::nullopt, "Listening \u2014 release Right Alt to finish",
         "Listening", true, "Hello there", false, true},
        {DictationPhase::finalizing, "hello there", std::nullopt, "Finishing locally\u2026", "Finishing locally\u2026",
         false, "hello there", false, false},
        {DictationPhase::finalizing, "hello there", "Finishing startup after key release.",
         "Finishing startup after key release.", "Finishing startup after key release.", false, "hello there", true,
         false},
    };
    for (const PhaseCase& item : cases) {
        SCOPED_TRACE(item.statusLine + " / " + item.text);
        // Taken before the status, so the check below proves that one status raises the token by
        // exactly one. A delayed hide is tied to this number, and content that did not raise it
        // could be hidden by an older hide.
        const int token = app.overlay().contentToken;
        app.receive(item.phase, item.text, {}, item.message);
        EXPECT_EQ(app.state->message, item.statusLine);
        EXPECT_TRUE(app.overlay().isShown());
        EXPECT_EQ(app.overlay().contentToken, token + 1);
        EXPECT_EQ(app.title(), item.title);
        EXPECT_EQ(!app.overlay().hintLabel()->isHidden(), item.hint);
        EXPECT_EQ(app.words(), item.words);
        EXPECT_EQ(app.attention(), item.attention);
        // Attention is checked twice, as the overlay's own flag and as the visible icon, so the
        // two cannot drift apart.
        EXPECT_EQ(app.overlay().showingAttention, item.attention);
        EXPECT_EQ(!app.overlay().levelView()->isHidden(), item.listening);
    }
    // The forced stop: nothing more is written, and the result is offered
    // only through Copy Result, after the stop's own sentence.
    EXPECT_FALSE(app.session->target.has_value());
    // Built from the status's message with "Use Copy Result." added. The result below puts the
    // same first sentence before the usual one about the field.
    EXPECT_EQ(app.session->insertionBlockReason, "Finishing startup after key release. Use Copy Result.");
    app.receive(DictationPhase::result, "hello there");
    EXPECT_EQ(app.state->message,
              "Finishing startup after key release. Couldn't write into this field. Use Copy Result.");
    EXPECT_EQ(app.session->retention.kept().text, "hello there");
    EXPECT_TRUE(app.attention());
    EXPECT_EQ(app.title(), app.state->message);

    // Idle restores the ready line and takes the overlay down at once; no time is passed here, so
    // the delayed hide plays no part.
    app.receive(DictationPhase::idle);
    EXPECT_EQ(app.state->message, "Ready \u2014 hold Right Alt");
    EXPECT_FALSE(app.overlay().isShown());
}

TEST(DictationStatusFlow, WithoutThePreviewOnlyWhatNeedsAttentionShows) {
    ResultFlow app;
    app.preview = false;
    app.press();
    // Something is on the overlay beforehand, so the next check shows that a phase without preview
    // takes it down, not merely that it never appeared.
    app.link->control().show(DictationOverlayNotice{.title = "Earlier"});
    app.receive(DictationPhase::preparing);
    EXPECT_FALSE(app.overlay().isShown());
    app.receive(DictationPhase::listening, "hello");
    app.receive(DictationPhase::finalizing, "hello");
    EXPECT_FALSE(app.overlay().isShown());
    EXPECT_EQ(app.state->message, "Finishing locally\u2026");
    // No writer: the result needs attention and shows anyway.
    app.receive(DictationPhase::result, "hello");
    EXPECT_TRUE(app.overlay().isShown());
    EXPECT_TRUE(app.attention());

    // A failure shows whatever the preview says, but not once dismissed.
    app.press();
    app.receive(DictationPhase::failed, "", "", "The microphone stopped.");
    EXPECT_TRUE(app.overlay().isShown());
    app.overlay().dismiss();
    // press() touches only the session, so the overlay's dismissed flag survives it. That is why
    // the same failure that showed before now stays hidden.
    app.press();
    app.receive(DictationPhase::failed, "", "", "The microphone stopped.");
    EXPECT_FALSE(app.overlay().isShown());
}

TEST(DictationStatusFlow, AFailureKeepsWhatWasInsertedAndOffersTheRest) {
    ResultFlow app;
    // A failure with nothing committed and nothing kept.
    app.press();
    // With no message in the status the flow supplies its own sentence. An outcome for the history
    // is still set, although there is no text to keep.
    app.receive(DictationPhase::failed);
    EXPECT_EQ(app.state->message, "Dictation failed; no text was inserted.");
    EXPECT_TRUE(app.session->retention.kept().text.empty());
    ASSERT_TRUE(app.session->historyOutcome.has_value());

    // Part of the text was written before the failure.
    app.press();
    app.receive(DictationPhase::listening, "hello world", "hello world");
    app.session->insertedText = "hello";
    // "hello world" was committed and "hello" written, so " world" is left to copy. Its leading
    // space is kept, so that pasting right after the inserted part gives the whole sentence. The
    // outcome is partial because some of the text is already in the field.
    app.receive(DictationPhase::failed, "hello world", "", "Recognition stopped.");
    EXPECT_EQ(app.state->message,
              "Recognition stopped. Text inserted before the failure stays in the field. Copy Result has the words "
              "that were not inserted.");
    EXPECT_EQ(app.session->retention.kept().text, " world");
    EXPECT_EQ(app.session->historyOutcome->kind, DictationRecord::OutcomeKind::needsCopy);
    EXPECT_TRUE(app.session->historyOutcome->partial);
    EXPECT_EQ(app.title(), app.state->message);
    EXPECT_EQ(app.words(), " world");
    EXPECT_TRUE(app.attention());

    // An empty failure after that keeps the earlier result and says so.
    app.press();
    // press() has cleared the inserted and committed text, so this failure has nothing to offer.
    // It must not replace the earlier " world" with an empty result.
    app.receive(DictationPhase::failed);
    EXPECT_EQ(app.state->message,
              "Dictation failed; no text was inserted. Copy Result still has the previous dictation.");
    EXPECT_EQ(app.session->retention.kept().text, " world");
}

TEST(DictationStatusFlow, AResultNotWrittenIsReconciledWithWhatWasStreamed) {
    ResultFlow app;
    struct Case {
        const char* name;
        std::string inserted;
        std::string text;
        std::string message;
        std::string kept;
        std::optional<DictationRecord::Outcome> outcome;
    };
    // What is kept depends on how the inserted text fits the result: "hello" begins "hello world",
    // so only " world" is kept, while "goodbye" does not, so the whole text is. The rows share one
    // fixture, and the last one needs its place: its kept "hello world" is the result of the row
    // before it.
    const std::vector<Case> cases{
        {"nothing written", "", "hello world", "Couldn't write into this field. Use Copy Result.", "hello world",
         DictationRecord::Outcome{DictationRecord::OutcomeKind::needsCopy, DictationStatusFlow::notWrittenReason,
                                  false}},
        {"a revision after insertion", "goodbye", "hello world", DictationStatusFlow::transcriptDiffersMessage,
         "hello world", DictationRecord::Outcome::transcriptDiffers},
        {"the rest not written", "hello", "hello world", "Inserted the first part; couldn't write the rest. Use Copy Result.",
         " world",
         DictationRecord::Outcome{DictationRecord::OutcomeKind::needsCopy, DictationStatusFlow::notWrittenReason,
                                  true}},
        {"all written while streaming", "hello world", "hello world",
         "Inserted \u2014 hold Right Alt for another dictation", "hello world",
         DictationRecord::Outcome{DictationRecord::OutcomeKind::inserted, std::nullopt, false}},
        {"nothing heard", "", "um", "No speech recognized. Copy Result still has the previous dictation.", "hello world",
         std::nullopt},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        app.press();
        // press() leaves the old outcome in place. Without this reset the last row, which expects
        // none, would still see the one set by the row before.
        app.session->historyOutcome.reset();
        app.receive(DictationPhase::listening, item.text, item.text);
        // Set after press(), which clears it, and before the result, which is when the written and
        // the recognized text are compared.
        app.session->insertedText = item.inserted;
        app.receive(DictationPhase::result, item.text);
        EXPECT_EQ(app.state->message, item.message);
        EXPECT_EQ(app.session->retention.kept().text, item.kept);
        EXPECT_EQ(app.session->historyOutcome, item.outcome);
    }
}

TEST(DictationStatusFlow, TheConclusionOfAMovedFieldAsksToReturnFirst) {
    ResultFlow app;
    app.press();
    app.focusMoved = true;
    // Concludes directly, without a status, with "the rest" as the unwritten text and true for a
    // first part already written. Since the focus has moved, the message speaks of the changed
    // field and the reason "refused" does not appear in it.
    app.flow->conclude(InsertionOutcome::needsCopy("refused"), "the rest", true);
    app.flow->presentResult();
    EXPECT_EQ(app.state->message,
              "Inserted the first part; then the app or field changed. Use Copy Result after returning to the "
              "original field.");
    EXPECT_EQ(app.session->retention.kept().text, "the rest");
    EXPECT_EQ(app.session->historyOutcome->kind, DictationRecord::OutcomeKind::needsCopy);
    EXPECT_TRUE(app.session->historyOutcome->partial);
}

TEST(DictationStatusFlow, TheOverlayHidesEightSecondsAfterItsLastChange) {
    ResultFlow app;
    app.press();
    app.receive(DictationPhase::result, "first result");
    app.pass(5s);
    EXPECT_TRUE(app.overlay().isShown());
    // A second result three seconds before the first one's hide.
    app.press();
    // The second result comes at 5 s, so its hide is due at 13 s. The passes below stop at 8 s,
    // when the first hide would have acted, then at 12 s, and at 13 s the overlay goes.
    app.receive(DictationPhase::result, "second result");
    app.pass(3s);
    EXPECT_TRUE(app.overlay().isShown());
    app.pass(4s);
    EXPECT_TRUE(app.overlay().isShown());
    app.pass(1s);
    EXPECT_FALSE(app.overlay().isShown());

    // Something shown after the hide was scheduled stays.
    app.press();
    app.receive(DictationPhase::result, "third result");
    // This is newer content than the hide was scheduled for, so the hide must leave it alone when
    // its eight seconds are over.
    app.link->control().show(DictationOverlayNotice{.title = "Reading aloud"});
    app.pass(8s);
    EXPECT_TRUE(app.overlay().isShown());
}

TEST(DictationResultKeeper, TheKeptResultGoesTenMinutesAfterItWasKept) {
    ResultFlow app;
    app.press();
    app.receive(DictationPhase::result, "hello there");
    app.receive(DictationPhase::idle);
    ASSERT_EQ(app.session->retention.kept().text, "hello there");
    // One second short of the 600 the result is kept for.
    app.pass(599s);
    EXPECT_EQ(app.session->retention.kept().text, "hello there");
    // Earlier steps may have rebuilt the menu already, so only a rise from here on counts for the
    // expiry.
    const int rebuilt = app.rebuilt;
    app.pass(1s);
    EXPECT_TRUE(app.session->retention.kept().isEmpty());
    EXPECT_TRUE(app.session->resultText.empty());
    // With no dictation running, the expiry also cancels the controller, once.
    EXPECT_EQ(app.cancelled, 1);
    EXPECT_GT(app.rebuilt, rebuilt);
    EXPECT_FALSE(app.keeper->expiryPending());

    // A newer result starts the ten minutes again; a running dictation at
    // the expiry loses only the kept result.
    app.press();
    app.receive(DictationPhase::result, "first");
    app.pass(300s);
    app.press();
    app.receive(DictationPhase::result, "second");
    // 600 s after "first" and 300 s after "second": an expiry left over from the first result
    // would drop the second one here.
    app.pass(300s);
    EXPECT_EQ(app.session->retention.kept().text, "second");
    app.press();
    app.receive(DictationPhase::listening, "more", "more");
    app.busy = true;
    // Now "second" is 600 s old and expires while a dictation runs. The status line, the committed
    // words and the cancel count, still 1 from the first half, show that the running dictation is
    // left alone.
    app.pass(300s);
    EXPECT_TRUE(app.session->retention.kept().isEmpty());
    EXPECT_EQ(app.state->message, "Listening \u2014 release Right Alt to finish");
    EXPECT_EQ(app.cancelled, 1);
    EXPECT_EQ(app.session->latestCommitted, "more");
}

TEST(DictationResultKeeper, CopiesTheKeptTextsToTheDesktopClipboard) {
    ResultFlow app;
    // Nothing kept: nothing copied.
    app.keeper->copyResult();
    EXPECT_NE(app.state->message, DictationResultKeeper::copiedMessage);

    app.press();
    app.receive(DictationPhase::result, "um, hello world");
    app.session->retention.discard();
    // As the end of a model fix leaves it: the fixed text and what was heard.
    app.session->retention.begin();
    app.session->resultText = "Hello, world.";
    app.session->resultOriginal = "hello world";
    // retain() takes the two texts just put in the session and keeps them as the result and its
    // original, which the two copy calls below read.
    app.keeper->retain();

    app.keeper->copyResult();
    EXPECT_EQ(app.state->message, "Copied \u2014 paste where you choose");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString(), "Hello, world.");
    app.keeper->copyOriginal();
    EXPECT_EQ(app.state->message, "Copied the text as heard, before any fixes");
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard).toStdString(), "hello world");

    app.refuseClipboard = true;
    app.keeper->copyResult();
    EXPECT_EQ(app.state->message, "Clipboard write failed; result is still available");
    app.keeper->copyOriginal();
    EXPECT_EQ(app.state->message, "Clipboard write failed; the original is still available");
    // A failed write does not use up the result, so the user can try the copy again.
    EXPECT_EQ(app.session->retention.kept().text, "Hello, world.");
}

TEST(DictationResultKeeper, ADiscardWaitsForTheRunningDictation) {
    ResultFlow app;
    app.press();
    app.receive(DictationPhase::result, "hello");
    app.busy = true;
    // While busy, the discard changes neither the kept text nor the overlay. The test calls it
    // again after busy is cleared, and that call does the work.
    app.keeper->discard();
    EXPECT_EQ(app.session->retention.kept().text, "hello");
    EXPECT_TRUE(app.overlay().isShown());
    app.busy = false;
    app.keeper->discard();
    EXPECT_TRUE(app.session->retention.kept().isEmpty());
    EXPECT_FALSE(app.overlay().isShown());
    // Discarding also ends the ten-minute wait, since there is nothing left to expire.
    EXPECT_FALSE(app.keeper->expiryPending());
}

}  // namespace DictationStatusFlowTests
}  // namespace auren
