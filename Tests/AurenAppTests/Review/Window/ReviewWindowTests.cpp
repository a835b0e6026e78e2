/*
 * Builds a real ReviewWindow over a scripted session and fake player engines, pushes it the way a
 * user, the session or a maintenance command would, and checks what the window, session and player
 * hold afterwards. The session's main executor is manual, so work queued on it stands still until
 * a test calls settle, or pumpUntil when workers or Qt events have to deliver something first.
 * Many checks depend on this: a value read before the pump shows what happened inside the call,
 * and one read after it shows what the queued work did. Tests that count loads, refreshes or
 * operations let the opening's own work finish and take the count as their starting point, then
 * compare differences. Time away from the window is made by moving the rig's clock, not by
 * waiting.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/Speakers/SpeakerSidebarView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenCore/Base/AurenError.hpp"
#include "AurenCore/Base/CancellationError.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "Review/Window/ReviewWindowFixture.hpp"

namespace auren {
namespace ReviewWindowTests {

using apptests::ReviewWindowRig;
using Operation = ReviewSession::Operation;

// topLevelWidgets lists hidden windows too, so a window that was built and never shown still
// counts. Callers compare the number with an earlier one instead of with zero, which keeps other
// windows in the process from disturbing the check.
int reviewWindowsOnScreenOrNot() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        count += dynamic_cast<ReviewKeyWindow*>(widget) != nullptr ? 1 : 0;
    }
    return count;
}

// Opens a review of `meeting` with the rig's services, run to its end.
std::variant<std::shared_ptr<ReviewWindow>, std::exception_ptr> opened(
    ReviewWindowRig& rig, const testsupport::LabelledSession& meeting, const testsupport::TemporaryFolder& people,
    std::function<std::optional<std::string>(const std::filesystem::path&)> title) {
    // The rig lends its executor, engine, timer and services, while the session comes from the
    // meeting passed in. The rig can therefore be made with open = false and needs no window of
    // its own.
    ReviewWindowOpening opening{.sessionID = meeting.id(),
                                .session = meeting.session(),
                                .main = rig.meeting.main,
                                .engine = rig.meeting.engine,
                                .timer = rig.meeting.timer,
                                .peopleFolder = people.path(),
                                .window = rig.services(),
                                .title = std::move(title)};
    const auto task = launch(rig.meeting.main, ReviewWindow::open(std::move(opening)));
    // An opening that never ends is handed back as an error like any other. A test that expects a
    // refusal still notices it, because the error's text differs from the refusal's.
    if (!rig.pumpUntil([&] { return task.isFinished(); })) {
        return std::make_exception_ptr(std::runtime_error("the opening did not end"));
    }
    // get() rethrows what the opening threw. Catching it here turns a refusal into the variant's
    // second alternative, so a test can look at it as a value.
    try {
        return task.get();
    } catch (...) {
        return std::current_exception();
    }
}

TEST(ReviewWindowOpening, ANeverLabelledMeetingIsRefusedWithoutAWindowAndATitleFallsBackToTheSessionName) {
    // Opens two meetings in turn with the same rig: one without labels, which has to fail before a
    // window exists, and one with labels, whose title lookup finds nothing.
    ReviewWindowRig rig(false);
    const testsupport::TemporaryFolder people;
    // Counted before the refused opening and compared after it, so a window left behind hidden
    // would show as one more.
    const int before = reviewWindowsOnScreenOrNot();
    {
        testsupport::LabelledSession unlabelled;
        unlabelled.close();
        const auto result = opened(rig, unlabelled, people, {});
        ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(result));
        EXPECT_EQ(errorDescription(std::get<std::exception_ptr>(result)),
                  "This meeting's speakers are not labelled yet. Label its speakers first.");
        EXPECT_EQ(reviewWindowsOnScreenOrNot(), before) << "no window was made";
    }

    testsupport::LabelledSession labelled;
    labelled.label({"S1", "S2", "S1"});
    labelled.close();
    // The lookup exists but answers nullopt, which leaves the session's own name as the title. The
    // refused opening above was given an empty function instead.
    const auto result = opened(rig, labelled, people, [](const std::filesystem::path&) { return std::nullopt; });
    // The streamed text is evaluated only when the assertion fails, and then the variant does hold
    // the exception. On success this std::get is not run and cannot throw.
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<ReviewWindow>>(result))
        << errorDescription(std::get<std::exception_ptr>(result));
    const std::shared_ptr<ReviewWindow> window = std::get<std::shared_ptr<ReviewWindow>>(result);
    const std::string name = window->review()->editability().sessionName();
    // An empty name would let the two title checks below pass without showing that any fallback
    // took place.
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(window->meetingTitle(), name);
    EXPECT_EQ(window->surface().window()->windowTitle().toStdString(), name + " \u2014 Review");
    EXPECT_FALSE(window->surface().ownedWindow().isVisible()) << "built, not shown";

    // The window title is read right after the call without a pump, so setMeetingTitle has to
    // update it directly and not through a queued refresh.
    window->setMeetingTitle("Budget sync");
    EXPECT_EQ(window->surface().window()->windowTitle().toStdString(), "Budget sync \u2014 Review");
}

TEST(ReviewWindow, ABurstOfSessionChangesInOneTurnRefreshesOnceOnALaterTurn) {
    ReviewWindowRig rig;
    // Refreshes left over from the opening run here. Without this they would be counted together
    // with the one the burst asks for.
    rig.settle();
    const std::int64_t before = rig.window->refreshCount();

    // Ten notifications arrive with no executor run between them. The refresh they ask for is
    // queued, so the count stays the same until settle and then rises by one, not by ten.
    for (int i = 0; i < 10; ++i) rig.session().state().onChange();
    EXPECT_EQ(rig.window->refreshCount(), before) << "nothing refreshes inside the burst";
    rig.settle();

    EXPECT_EQ(rig.window->refreshCount(), before + 1);
    // A single change after the burst has to queue a refresh again. This catches a window that
    // merges a burst correctly but then goes on believing that a refresh is still waiting.
    rig.session().state().onChange();
    rig.settle();
    EXPECT_EQ(rig.window->refreshCount(), before + 2) << "a later change refreshes again";
}

TEST(ReviewWindow, TheSearchShowsTheRowsWithAMatchingTurnAndSelectsTheFirstWhenNothingIsSelected) {
    ReviewWindowRig rig;
    TurnListView& list = *rig.window->turnList();
    const std::size_t every = rig.window->allParagraphs().size();
    // The mixed case below needs a count above zero and below the full number of rows, so a list
    // with very few rows would prove little.
    ASSERT_GT(every, 3U);
    ASSERT_EQ(list.paragraphs().size(), every);
    ASSERT_TRUE(list.selectedTurnIDs().empty());
    QLineEdit& search = *rig.window->searchField();
    struct Case {
        QString text;
        std::function<bool(std::size_t)> rows;
        const char* what;
    };
    // The order matters: the last text stays in the search field, and the checks after the loop
    // read the rows and the selection that FREEZE leaves behind. A new case belongs before it.
    const std::vector<Case> cases{
        {QStringLiteral("zebra"), [](std::size_t n) { return n == 0; }, "no match: no row"},
        {QString(), [every](std::size_t n) { return n == every; }, "cleared: every row"},
        {QStringLiteral("   "), [every](std::size_t n) { return n == every; }, "spaces only: every row"},
        {QStringLiteral("FREEZE"), [every](std::size_t n) { return n > 0 && n < every; }, "some rows, any case"},
    };
    for (const Case& c : cases) {
        // Setting the text signals the change within the call, and the rows are read at once. The
        // filter therefore has to work without the executor being run.
        search.setText(c.text);
        EXPECT_TRUE(c.rows(list.paragraphs().size())) << c.what << ": " << list.paragraphs().size() << " rows";
    }
    // A row can hold several turns and is shown whole when one of them matches, so the check asks
    // for at least one match per row and not for a match in every turn.
    for (const ReviewParagraph& row : list.paragraphs()) {
        bool matches = false;
        for (const ProjectedTurn& turn : row.turns) {
            matches = matches || rig.session().shown().text(turn).find("freeze") != std::string::npos;
        }
        EXPECT_TRUE(matches) << row.id();
    }
    // With no selection left among the rows shown, the first row shown is
    // selected.
    ASSERT_FALSE(list.selectedTurnIDs().empty());
    const std::vector<std::string> selected = list.selectedTurnIDs();
    EXPECT_EQ(selected.front(), list.paragraphs().front().id());
    // If the meeting's first row also matched, selecting the first row shown could not be told
    // apart from selecting the first row of the whole meeting.
    EXPECT_NE(selected.front(), rig.window->allParagraphs().front().id()) << "the first row is not among them";
    // Every text containing freeze also contains freez, so the selected row is still shown after
    // this change. The rule to pick the first row must then leave the selection alone.
    search.setText(QStringLiteral("freez"));
    EXPECT_EQ(list.selectedTurnIDs(), selected) << "a selection stays";
}

// Tries both sides of the limit: 2.0 seconds away does nothing, 2.5 seconds rereads. The
// comparison is strict, so exactly two seconds still counts as a short absence.
TEST(ReviewWindow, ComingBackAfterMoreThanTwoSecondsRereadsTheLabelsOnce) {
    ReviewWindowRig rig;
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    const int before = rig.ran<Operation::Reload>();

    rig.comeBackAfter(2.0);
    rig.settle();
    EXPECT_EQ(rig.ran<Operation::Reload>(), before) << "two seconds away rereads nothing";

    rig.comeBackAfter(2.5);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.ran<Operation::Reload>() == before + 1; }));
    // The wait above ends as soon as one reload has run. Settling and counting again shows that no
    // second one was queued behind it.
    rig.settle();
    EXPECT_EQ(rig.ran<Operation::Reload>(), before + 1);

    // Leaving for the review's own dialog records nothing.
    QWidget dialog(&rig.window->surface().ownedWindow(), Qt::Dialog);
    // The window has to know the dialog as its sheet before it loses the keyboard. The ten seconds
    // that follow are well past the limit, so a recorded departure would lead to another reload.
    rig.window->surface().setSheet(&dialog);
    dialog.show();
    rig.window->windowDidResignKey();
    dialog.hide();
    // The clock is moved by hand here because comeBackAfter leaves and returns in one call, with
    // no room to hide the dialog in between.
    rig.now += std::chrono::seconds(10);
    rig.window->windowDidBecomeKey();
    rig.settle();
    EXPECT_EQ(rig.ran<Operation::Reload>(), before + 1);
}

// The unreachable co_return is what makes this a coroutine. The exception is then kept in the task
// and surfaces when the window awaits it; without co_return it would leave the plain call instead.
// The same holds for refusedOperation below.
Task<void> cancelledOperation(std::shared_ptr<ReviewSession>) {
    throw CancellationError();
    co_return;
}

Task<void> refusedOperation(std::shared_ptr<ReviewSession>) {
    throw AurenError::invalidInput("That speaker was merged meanwhile.");
    co_return;
}

TEST(ReviewWindow, AnOperationsRefusalShowsInTheFooterAndDropsPendingJoinsButACancellationShowsNothing) {
    // Ada speaks twice with a long pause between: two rows that a join makes one.
    ReviewWindowRig rig(true, {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we shipped it"},
                               {.id = "T2", .start = 10, .end = 14, .speakerID = "S1", .words = "on Friday"},
                               {.id = "T3", .start = 15, .end = 18, .speakerID = "S2", .words = "great news"}});
    ReviewWindow& window = *rig.window;
    const std::size_t rows = window.allParagraphs().size();
    ASSERT_EQ(rows, 3U);
    window.setProblem("An old problem.");
    // setProblem is followed by an explicit footer refresh so that the old message is really on
    // show before a command has to remove it.
    window.refreshFooter();
    ASSERT_EQ(window.bars().shownNotices().size(), 1U);

    // The footer is read before the executor runs, so the old message has to go inside perform
    // itself. The cancelled operation then ends in settle and must not put a message in its place.
    window.perform(cancelledOperation);
    EXPECT_TRUE(window.bars().shownNotices().empty()) << "the old message goes as the command starts";
    rig.settle();
    EXPECT_FALSE(window.problem());
    EXPECT_TRUE(window.bars().shownNotices().empty());

    // A copy, since the refresh below rebuilds the rows from which the turn was taken.
    const ProjectedTurn second = window.allParagraphs()[1].turns.front();
    // Joining the second row to the one before it takes the window from three rows to two. The
    // join is only pending in the window: no session operation stands behind it, so the refusal
    // below can simply drop it.
    window.paragraphBreaks().join(second, rig.session().state().projection->runID);
    window.refresh();
    ASSERT_EQ(window.allParagraphs().size(), rows - 1) << "the join shows";

    // After the refusal three things must agree: the text is the window's problem, the footer
    // shows it behind a warning sign, and the pending join is gone, which brings the rows back
    // from two to three.
    window.perform(refusedOperation);
    rig.settle();

    EXPECT_EQ(window.problem(), "That speaker was merged meanwhile.");
    ASSERT_EQ(window.bars().shownNotices().size(), 1U);
    EXPECT_EQ(window.bars().shownNotices().front().text, "\u26a0 That speaker was merged meanwhile.");
    EXPECT_TRUE(window.paragraphBreaks().joins().empty());
    EXPECT_EQ(window.allParagraphs().size(), rows) << "the rows no longer show the join";
}

// Both halves leave for three seconds, which is past the limit for a reread. The first changes
// nothing and expects only the microphone's volume to be made again; the second marks the audio as
// deleted and expects a full load.
TEST(ReviewWindow, ARereadAfterTheAudioWasDeletedReloadsThePlayerAndUnchangedAudioOnlyRemakesTheMicVolume) {
    {
        ReviewWindowRig rig;
        ASSERT_TRUE(rig.playerReady());
        rig.settle();
        const std::int64_t loads = rig.window->playbackLoads();
        const int made = rig.engines.made;
        const std::uint64_t generation = rig.window->player().micRefreshGeneration();

        rig.comeBackAfter(3);
        // The wait accepts any rise of the generation and the later check demands exactly one, so
        // a second remake queued behind the first would be caught.
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->player().micRefreshGeneration() > generation; }));
        rig.settle();

        EXPECT_EQ(rig.window->playbackLoads(), loads) << "the player was not reloaded";
        EXPECT_EQ(rig.engines.made, made);
        EXPECT_EQ(rig.window->player().micRefreshGeneration(), generation + 1);
        EXPECT_EQ(rig.window->player().state(), ReviewPlayer::State::ready());
    }
    ReviewWindowRig rig;
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    const std::int64_t loads = rig.window->playbackLoads();
    // Only the session's flag changes. The rig's makePlayback goes on returning 150 seconds of
    // audio, so the unavailable state below has to come from the flag and not from a failed load.
    rig.session().state().snapshot.audioDeleted = true;

    rig.comeBackAfter(3);
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.window->playbackLoads() == loads + 1; }));
    rig.settle();

    EXPECT_EQ(rig.window->player().state(), ReviewPlayer::State::unavailable(ReviewPlayer::audioDeletedText));
    EXPECT_FALSE(rig.window->player().hasEngine());
}

TEST(ReviewWindow, PausingForAHoldClosesTheWordFieldInvalidatesThePlayerAndLeavesTheReviewReadOnly) {
    ReviewWindowRig rig;
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    TurnListView& list = *rig.window->turnList();
    TurnWordEditor& editor = list.wordEditor();
    list.setEditingWords(true);
    // Opens the field over words 0 to 1 of the first row, both ends included, which is why it
    // shows two words.
    editor.beginEditing(0, 0, 1, false);
    ASSERT_TRUE(editor.wordEdit());
    ASSERT_EQ(editor.wordEdit()->shown, "we shipped");
    EXPECT_EQ(editor.wordEdit()->seen, rig.session().shown().revision()) << "the stamp the window showed";
    // The same two words with extra spaces. The pause takes the open field, compares the words
    // without regard to spacing, finds them equal and sends no edit to the engine.
    editor.field().setText(" we  shipped");
    const ReviewMaintenance::Hold hold(ReviewMaintenance::Command::recover);

    // The pause is a task and moves on only while the executor is pumped. The get() after the wait
    // returns nothing of use but rethrows a failure, which would otherwise go unnoticed.
    const auto paused = launch(rig.meeting.main, rig.window->pauseForMaintenance(hold, "Recovering the meeting."));
    ASSERT_TRUE(rig.pumpUntil([&] { return paused.isFinished(); }));
    paused.get();

    EXPECT_FALSE(editor.wordEdit()) << "the open field was taken and closed";
    EXPECT_FALSE(editor.field().isVisible());
    EXPECT_EQ(rig.ran<Operation::EditWords>(), 0) << "only the spacing differed: no typed edit";
    EXPECT_FALSE(rig.window->player().hasEngine());
    // Being paused is a state of the review, with a reason of its own, and not an error. The
    // session is therefore read-only while the window's problem stays empty.
    EXPECT_FALSE(rig.session().editability().isEditable());
    ASSERT_TRUE(rig.session().editability().pauseReason());
    EXPECT_FALSE(rig.window->problem());
}

TEST(ReviewWindowScreenshot, TheReviewWindowLooksAsStored) {
    // The stored picture: Tests/Fixtures/AurenApp/review-window.png.
    ReviewWindowRig rig;
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    ReviewKeyWindow& own = rig.window->surface().ownedWindow();
    // Set before the window is shown, because changing a window's flags hides it. Without a window
    // manager in between, nothing else resizes the window, and the grab must match the stored
    // picture's size.
    own.setWindowFlag(Qt::X11BypassWindowManagerHint, true);
    own.resize(ReviewKeyWindow::initialWidth, ReviewKeyWindow::initialHeight);
    rig.window->show();
    QGuiApplication::sync();
    // The selected turn's text is drawn in the selection's text colour once
    // the turn table has the keyboard focus, which the display gives the
    // shown window later on a busy machine (it was drawn black once).
    ASSERT_TRUE(rig.pumpUntil([&] {
        return own.isVisible() && own.width() == ReviewKeyWindow::initialWidth &&
               own.height() == ReviewKeyWindow::initialHeight && rig.window->turnList()->table().hasFocus();
    }));
    ASSERT_FALSE(rig.window->turnList()->selectedTurnIDs().empty()) << "showing selects the first turn";
    EXPECT_EQ(rig.window->turnList()->selectedTurnIDs().front(), rig.window->allParagraphs().front().id());
    // Focus and selection have only just arrived. The refreshes and paint events they cause are
    // worked off before the grab, so the picture does not depend on how far the drawing had come.
    rig.settle();
    QCoreApplication::processEvents();
    apptests::expectLooksAsStored(own.grab().toImage(), "review-window");
}

}  // namespace ReviewWindowTests
}  // namespace auren

namespace auren {
namespace ReviewWindowTests {

// The speaker edits the engine ran, in order.
std::vector<SpeakerEditAction> ranActions(const testsupport::ScriptedReviewEngine& engine) {
    // One operation can carry several speaker edits or none. Flattening them in running order lets
    // a test check the sequence of edits without knowing how they were grouped.
    std::vector<SpeakerEditAction> actions;
    for (const auto& operation : engine.ran) {
        for (const SpeakerEditAction& action : operation->optimistic) actions.push_back(action);
    }
    return actions;
}

TEST(ReviewWindowWiring, TheSidebarsCommandsReachTheSessionAndTheRefreshShowsThem) {
    ReviewWindowRig rig;
    rig.settle();
    SpeakerSidebarView& sidebar = *rig.window->sidebar();
    // Must be set before the command is sent. While the engine holds the rename, the session has
    // it only as a pending change, and that is the moment in which the sidebar is read.
    rig.meeting.engine->holdNext = true;

    sidebar.onName("S1", "Ada");
    ASSERT_TRUE(rig.pumpUntil([&] { return rig.meeting.engine->isHolding(); }));
    rig.settle();
    ASSERT_FALSE(sidebar.rows().empty());
    EXPECT_EQ(sidebar.rows().front().speaker.label, "Ada") << "the pending change reached the sidebar";
    // Sent while the rename is still held, so the merge has to wait its turn. After the release
    // both run, and the list must show the rename first and the merge second.
    sidebar.onMerge("S3", "S2");
    rig.meeting.engine->release();
    ASSERT_TRUE(rig.pumpUntil([&] { return ranActions(*rig.meeting.engine).size() >= 2; }));
    rig.settle();

    const std::vector<SpeakerEditAction> actions = ranActions(*rig.meeting.engine);
    ASSERT_EQ(actions.size(), 2U);
    const auto* renamed = std::get_if<SpeakerEditAction::Rename>(&actions[0].value);
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->speakerID, "S1");
    EXPECT_EQ(renamed->name, "Ada");
    const auto* merged = std::get_if<SpeakerEditAction::Merge>(&actions[1].value);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->from, "S3") << "the row's speaker goes into the chosen one";
    EXPECT_EQ(merged->into, "S2");
    EXPECT_FALSE(rig.window->problem());
}

TEST(ReviewWindowWiring, SamplesPlayOnlyOnAReadyPlayer) {
    ReviewWindowRig rig;
    ASSERT_TRUE(rig.playerReady());
    // Takes the player out of its ready state without closing the window. The calls are cleared
    // afterwards, so whatever the engines recorded until now cannot pass for a started sample.
    rig.window->player().invalidate();
    rig.engines.calls.clear();
    SpeakerSidebarView& sidebar = *rig.window->sidebar();

    sidebar.onPlaySamples("S1");
    EXPECT_FALSE(rig.window->playback().played());
    EXPECT_TRUE(rig.engines.calls.empty());

    rig.window->reloadPlayback();
    ASSERT_TRUE(rig.playerReady());
    sidebar.onPlaySamples("S1");
    EXPECT_TRUE(rig.window->playback().played());
    // rfind with position 0 tests whether the call starts with seek; the recorded text may go on
    // after that word.
    EXPECT_TRUE(std::any_of(rig.engines.calls.begin(), rig.engines.calls.end(),
                            [](const std::string& call) { return call.rfind("seek", 0) == 0; }))
        << "the samples started";
}

TEST(ReviewWindowWiring, TheSessionAsksTheSidebarWhichSpeakerIsBeingNamed) {
    ReviewWindowRig rig;
    // A reference to the function kept in the session's state, not a copy. The window fills it in
    // when it is made and has to empty it when it goes, because the session outlives the window
    // here and could otherwise ask a sidebar that no longer exists.
    const auto& asked = rig.session().state().speakerBeingNamed;
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked(), std::nullopt);
    rig.window.reset();
    EXPECT_FALSE(rig.session().state().speakerBeingNamed) << "a released window answers nothing";
}

}  // namespace ReviewWindowTests
}  // namespace auren

namespace auren {
namespace ReviewWindowTests {

TEST(ReviewWindow, ARereadOfEverythingReloadsThePlayerUnlessTheReviewClosesOrIsPaused) {
    struct Case {
        const char* name;
        std::function<void(ReviewWindowRig&)> before;
        bool reloads;
    };
    const std::vector<Case> cases{
        {"open", [](ReviewWindowRig&) {}, true},
        {"closing", [](ReviewWindowRig& rig) {
             // The window is told that it is closing by a task that does nothing, so its closing
             // state is tested without the work of a real close. The lambda captures nothing, so
             // its coroutine does not depend on the temporary lambda still existing.
             rig.window->beganClosing(launch(rig.meeting.main, []() -> Task<void> { co_return; }()));
         }, false},
        {"paused", [](ReviewWindowRig& rig) {
             const ReviewMaintenance::Hold hold(ReviewMaintenance::Command::deleteAudio);
             const auto paused = launch(rig.meeting.main, rig.window->pauseForMaintenance(hold, "Deleting the audio."));
             ASSERT_TRUE(rig.pumpUntil([&] { return paused.isFinished(); }));
         }, false},
    };
    for (const Case& c : cases) {
        ReviewWindowRig rig;
        ASSERT_TRUE(rig.playerReady()) << c.name;
        rig.settle();
        c.before(rig);
        // Work that the preparation started has to end before the two counts are taken, or it
        // would be counted as an effect of reloadAll.
        rig.settle();
        const std::int64_t loads = rig.window->playbackLoads();
        const int reloads = rig.ran<Operation::Reload>();

        rig.window->reloadAll();
        rig.settle();

        EXPECT_EQ(rig.window->playbackLoads(), loads + (c.reloads ? 1 : 0)) << c.name;
        // The case is found by its name. Renaming it in the table would silently switch this check
        // off.
        if (std::string(c.name) == "closing") EXPECT_EQ(rig.ran<Operation::Reload>(), reloads) << "nothing reread";
    }
}

TEST(ReviewWindow, MoreRevertedSpeakerEditsThanTheLastRefreshSawDropThePendingJoins) {
    ReviewWindowRig rig(true, {{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we shipped it"},
                               {.id = "T2", .start = 10, .end = 14, .speakerID = "S1", .words = "on Friday"}});
    ReviewWindow& window = *rig.window;
    // A reference into the session's state, so the edit pushed below is what the window reads at
    // its next refresh. No change is announced, which is why the test calls refresh itself.
    SpeakerProjection& projection = *rig.session().state().projection;
    window.paragraphBreaks().join(window.allParagraphs()[1].turns.front(), projection.runID);
    window.refresh();
    ASSERT_EQ(window.allParagraphs().size(), 1U);

    // One more reverted edit than the last refresh saw. The next refresh drops the joins before it
    // builds the rows, so this single call already gives two rows again.
    projection.revertedEditIDs.push_back("E1");
    window.refresh();

    EXPECT_TRUE(window.paragraphBreaks().joins().empty());
    EXPECT_EQ(window.allParagraphs().size(), 2U);
    // The list of reverted edits still holds E1, but the refresh above has noted that count. Only
    // a rise drops joins, so this new one survives and the rows go from two to one.
    window.paragraphBreaks().join(window.allParagraphs()[1].turns.front(), projection.runID);
    window.refresh();
    EXPECT_EQ(window.allParagraphs().size(), 1U) << "the same count again keeps a new join";
}

}  // namespace ReviewWindowTests
}  // namespace auren
