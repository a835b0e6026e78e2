/*
 * Checks the playback bar of a review window: time label, scrubber, speaking label, turn commands,
 * speed, keys, and how the turn list follows the player. ControlsRig makes the window with
 * services the test controls, and the playback engine behind it writes down its calls, such as
 * "seek 42". Most tests wait for playerReady(), because until then the player is loading and its
 * own length is unknown; some check that loading state first. A test then places the player with
 * at() or playingAt(), runs a command, and reads the last engine call, the labels or the beeps.
 * Time passes only as the test moves the rig's clock and the engine.
 */
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnTableView.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewPlaybackSpeed.hpp"
#include "Review/Window/ReviewWindowFixture.hpp"

namespace auren {
namespace ReviewPlaybackControlsTests {

// The window rig with the left mouse button, the screen reader and the
// beep in the test's hands.
class ControlsRig : public apptests::ReviewWindowRig {
public:
    bool leftDown = false;
    bool screenReader = false;
    int beeps = 0;
    std::vector<std::string> heard;  // what the screen reader was told

    // The window is made in this body because its services capture the members above, which are
    // not initialised yet while the base class is being constructed.
    explicit ControlsRig(const std::vector<testsupport::SpokenTurn>& turns = apptests::TurnListFixture::turns())
        : ReviewWindowRig(false, turns) {
        meeting.open();
        window = ReviewWindow::make("meeting-1", meeting.session, std::nullopt, controlled());
    }
    ReviewWindowServices controlled() {
        ReviewWindowServices made = services();
        // The callbacks read the members each time they are called, so a test can press the button
        // or start the screen reader midway.
        made.leftButtonDown = [this] { return leftDown; };
        made.screenReaderRunning = [this] { return screenReader; };
        made.beep = [this] { ++beeps; };
        made.announce = [this](const std::string& text) { heard.push_back(text); };
        return made;
    }
    ReviewPlaybackControls& controls() { return window->playback(); }
    // The player at `seconds`, paused.
    void at(double seconds) {
        window->player().seek(seconds);
        engines.completeSeeks();
        settle();
    }
    // The playing engine reports `seconds`.
    void playingAt(double seconds) {
        engines.tick(seconds);
        settle();
    }
    // Empty when the engine has not been called yet, since back() on an empty list is undefined.
    std::string lastCall() const { return engines.calls.empty() ? "" : engines.calls.back(); }
};

TEST(ReviewPlaybackControls, WhileThePlayerLoadsTheBarShowsTheMeetingsLengthAndNoHighlight) {
    // The last turn ends at 2700 s, which gives the 45:00 shown while loading. Once the player is
    // ready its own length of 150 s replaces it as 02:30.
    ControlsRig rig({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we shipped it"},
                     {.id = "T2", .start = 2690, .end = 2700, .speakerID = "S2", .words = "on Friday"}});
    ReviewPlaybackControls& controls = rig.controls();
    ASSERT_EQ(rig.window->player().state(), ReviewPlayer::State::loading());
    EXPECT_EQ(controls.timeLabel()->text().toStdString(), "00:00 / 45:00");
    EXPECT_FALSE(controls.playButton()->isEnabled());
    EXPECT_FALSE(controls.scrubber()->isEnabled());
    EXPECT_GE(controls.scrubber()->maximum(), ReviewPlaybackControls::scrubberScale);

    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    EXPECT_EQ(controls.timeLabel()->text().toStdString(), "00:00 / 02:30") << "the player's own length";
    EXPECT_FALSE(rig.window->turnList()->playingParagraphID()) << "no highlight before the first play";
    EXPECT_TRUE(controls.speakingLabel()->text().isEmpty());
}

TEST(ReviewPlaybackControls, AShortMeetingStillHasAScrubberOfOneSecond) {
    // The only turn ends at 0.4 s, less than one second of scrubber range; the maximum is kept at
    // one full second, which is scrubberScale.
    ControlsRig rig({{.id = "T1", .start = 0, .end = 0.4, .speakerID = "S1", .words = "hi"}});
    EXPECT_EQ(rig.controls().scrubber()->maximum(), ReviewPlaybackControls::scrubberScale);
}

TEST(ReviewPlaybackControls, DuringADragTheTimeFollowsTheScrubberAndAfterItThePlayer) {
    ControlsRig rig;
    ASSERT_TRUE(rig.playerReady());
    ReviewPlaybackControls& controls = rig.controls();
    // The held button is what makes this a drag. While it is down, a refresh shows the scrubber's
    // time and leaves the thumb where it is.
    rig.leftDown = true;
    controls.scrubber()->setValue(42 * ReviewPlaybackControls::scrubberScale);
    EXPECT_EQ(rig.lastCall(), "seek 42");
    EXPECT_TRUE(rig.window->playback().played());
    // The seek has not completed: the player's time lags behind the thumb.
    rig.engines.time = 40;
    // The engine says 40 s but the thumb stands at 60 s: the label reads 01:00 and not 00:40, so
    // it does not jump back while a seek is on its way.
    controls.scrubber()->setValue(60 * ReviewPlaybackControls::scrubberScale);
    rig.window->refreshPlayback();
    EXPECT_EQ(controls.timeLabel()->text().toStdString(), "01:00 / 02:30");

    rig.leftDown = false;
    // With the button up the player leads again: 61 s gives 01:01, and the thumb moves to 61 times
    // the scale.
    rig.at(61);
    rig.window->refreshPlayback();
    EXPECT_EQ(controls.timeLabel()->text().toStdString(), "01:01 / 02:30");
    EXPECT_EQ(controls.scrubber()->value(), 61 * ReviewPlaybackControls::scrubberScale);
}

TEST(ReviewPlaybackControls, TheSpeakingLabelNamesTheTurnsSpeakerAndADashOutsideTurns) {
    ControlsRig rig({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we shipped it"},
                     {.id = "T2", .start = 6, .end = 9, .words = "on Friday"},
                     {.id = "T3", .start = 10, .end = 14, .speakerID = "S2", .words = "great news"}});
    ASSERT_TRUE(rig.playerReady());
    ReviewPlaybackControls& controls = rig.controls();
    // Playing has to start first, as there is no speaker to show before the first play.
    controls.togglePlay();
    struct Case {
        double time;
        std::string speaker;
        std::string toolTip;
    };
    const std::string ada = rig.session().shown().speaker("S1")->label;
    // The second 1 falls in T1, 5 lies in the gap between T1 and T2, where the dash has no tool
    // tip, and 7 falls in T2, which has no speaker ID and so reads as unknown.
    for (const Case& c : std::vector<Case>{{1, ada, "Speaking now: " + ada},
                                           {5, "\u2014", ""},
                                           {7, "Unknown speaker", "Speaking now: Unknown speaker"}}) {
        rig.playingAt(c.time);
        EXPECT_EQ(controls.speakingLabel()->text().toStdString(), c.speaker) << c.time;
        EXPECT_EQ(controls.speakingLabel()->toolTip().toStdString(), c.toolTip) << c.time;
    }
}

TEST(ReviewPlaybackControls, TurnCommandsGoToTheRightStartAndBeepAfterTheLast) {
    // The fixture's turns start every 5 s, the last at 145 s.
    ControlsRig rig;
    ASSERT_TRUE(rig.playerReady());
    ReviewPlaybackControls& controls = rig.controls();
    struct Case {
        double from;
        bool next;
        std::string call;
    };
    // Going back depends on how far into the turn playback is. From 11, one second into the turn
    // at 10, it goes to the turn before, at 5; from 12 it restarts the turn at 10. At 0.5 there is
    // no earlier turn, so it goes to 0. Going on from 9.97 skips the turn at 10, only 0.03 s
    // ahead, and lands on 15.
    for (const Case& c : std::vector<Case>{{11, false, "seek 5"},
                                           {12, false, "seek 10"},
                                           {0.5, false, "seek 0"},
                                           {9.97, true, "seek 15"},
                                           {7, true, "seek 10"}}) {
        rig.at(c.from);
        if (c.next) {
            controls.nextTurn();
        } else {
            controls.previousTurn();
        }
        EXPECT_EQ(rig.lastCall(), c.call) << (c.next ? "next from " : "previous from ") << c.from;
    }
    EXPECT_EQ(rig.beeps, 0);
    // 146 is past the last start at 145, so there is nowhere to go. The last call is still the
    // seek made by at(), which shows that the command made none.
    rig.at(146);
    controls.nextTurn();
    EXPECT_EQ(rig.beeps, 1);
    EXPECT_EQ(rig.lastCall(), "seek 146") << "the position stays";
}

TEST(ReviewPlaybackControls, AfterAHandScrollFollowingWaitsFiveSecondsUnlessPlaybackIsMovedByACommand) {
    ControlsRig rig;
    ASSERT_TRUE(rig.playerReady());
    ReviewPlaybackControls& controls = rig.controls();
    controls.togglePlay();
    rig.playingAt(1);
    rig.window->turnList()->onUserScroll();
    EXPECT_FALSE(controls.following());
    const std::optional<std::string> first = rig.window->turnList()->playingParagraphID();
    // The wait is measured on the rig's clock, which only the test moves. After 4 s following is
    // still off, and after exactly 5 s it is on, so the limit itself counts as over.
    rig.now += std::chrono::seconds(4);
    rig.playingAt(40);
    EXPECT_NE(rig.window->turnList()->playingParagraphID(), first) << "the highlight moves on";
    EXPECT_FALSE(controls.following());
    rig.now += std::chrono::seconds(1);
    EXPECT_TRUE(controls.following()) << "five seconds after the scroll";

    for (const auto& command : std::vector<std::function<void()>>{
             [&] { controls.nextTurn(); }, [&] { controls.previousTurn(); },
             [&] { controls.scrubber()->setValue(30 * ReviewPlaybackControls::scrubberScale); },
             [&] {
                 // Playback is already running, so the pair pauses and resumes it and leaves it
                 // playing.
                 controls.togglePlay();
                 controls.togglePlay();
             }}) {
        // The clock stands still through this loop, so following can only come back through the
        // command and not because the five seconds ran out.
        rig.window->turnList()->onUserScroll();
        ASSERT_FALSE(controls.following());
        command();
        EXPECT_TRUE(controls.following()) << "the command follows playback again at once";
    }
}

TEST(ReviewPlaybackControls, WithAScreenReaderEachSpeakerChangeIsAnnouncedOnceAndAgainAfterAPause) {
    ControlsRig rig;
    ASSERT_TRUE(rig.playerReady());
    ReviewPlaybackControls& controls = rig.controls();
    const ReviewShownTurns shown = rig.session().shown();
    const std::string ada = shown.speaker("S1")->label;
    const std::string ben = shown.speaker("S2")->label;
    controls.togglePlay();
    rig.playingAt(0.5);
    EXPECT_TRUE(rig.heard.empty()) << "no screen reader, no announcement";
    rig.screenReader = true;
    // Turns 0-2 are Ada's, 3 is Ben's; 4.5 s lies between two turns.
    for (const double time : {1.0, 2.0, 4.5, 6.0, 11.0, 16.0, 17.0}) rig.playingAt(time);
    controls.togglePlay();
    rig.settle();
    controls.togglePlay();
    rig.playingAt(17.5);
    EXPECT_EQ(rig.heard, (std::vector<std::string>{ada, ben, ben}));
    EXPECT_EQ(controls.announcement()->accessibleName().toStdString(), ben);
}

TEST(ReviewPlaybackControls, ASpeedChosenWhilePausedIsKeptForTheNextPlayAndTheNextReview) {
    ControlsRig rig;
    ASSERT_TRUE(rig.playerReady());
    ReviewPlaybackControls& controls = rig.controls();
    // Setting the index from code does not count as the user's choice for a combo box, so
    // speedChosen() is called by hand to apply it.
    controls.speedPopUp()->setCurrentIndex(2);
    controls.speedChosen();
    EXPECT_FALSE(rig.window->player().isPlaying());
    // While paused the rate is kept in the player and saved to the defaults; the engine is checked
    // only after play starts.
    EXPECT_EQ(rig.window->player().rate(), 1.5);
    EXPECT_EQ(ReviewPlaybackSpeed::load(rig.services().defaults), 1.5);
    controls.togglePlay();
    EXPECT_EQ(rig.engines.rate, 1.5);

    // A second window on the same session and defaults stands for the next review: it must pick
    // the speed up from the defaults, in the player as well as in the pop-up.
    const std::shared_ptr<ReviewWindow> next = ReviewWindow::make("meeting-1", rig.meeting.session, std::nullopt,
                                                                  rig.controlled());
    EXPECT_EQ(next->player().rate(), 1.5);
    EXPECT_EQ(next->playback().speedPopUp()->currentText().toStdString(), "1.5\u00d7");
}

TEST(ReviewPlaybackControls, TheNextUncertainTurnHiddenByASearchClearsItAndIsSelectedAndPlayed) {
    // T2, with its score of 0.4, is the uncertain turn, and the search for "shipped" leaves only
    // T1's paragraph in the list. The command still finds T2, clears the search so the turn can be
    // shown, selects it and plays from its start at 10.
    ControlsRig rig({{.id = "T1", .start = 0, .end = 4, .speakerID = "S1", .words = "we shipped it"},
                     {.id = "T2", .start = 10, .end = 14, .speakerID = "S2", .words = "on Friday", .score = 0.4},
                     {.id = "T3", .start = 20, .end = 24, .speakerID = "S1", .words = "great news"}});
    ASSERT_TRUE(rig.playerReady());
    ReviewWindow& window = *rig.window;
    window.searchField()->setText(QStringLiteral("shipped"));
    ASSERT_EQ(window.turnList()->paragraphs().size(), 1U);
    rig.controls().nextUncertain();
    EXPECT_TRUE(window.query().empty());
    EXPECT_TRUE(window.searchField()->text().isEmpty());
    EXPECT_EQ(window.turnList()->selectedTurnIDs(), std::vector<std::string>{"T2"});
    EXPECT_TRUE(window.player().isPlaying());
    // Looked for among all the calls and not just as the last one, because starting to play may
    // log further calls after the seek.
    EXPECT_NE(std::find(rig.engines.calls.begin(), rig.engines.calls.end(), "seek 10"), rig.engines.calls.end());
    EXPECT_EQ(rig.beeps, 0);
}

TEST(ReviewPlaybackControls, WithoutAnUncertainTurnTheCommandBeepsAndKeepsTheSelection) {
    ControlsRig rig;
    rig.settle();
    // A selection is made first, so that losing or moving it would show; the fixture's own turns
    // have no uncertain one to go to.
    rig.window->turnList()->select({"T04"}, false);
    const std::vector<std::string> selected = rig.window->turnList()->selectedTurnIDs();
    rig.controls().nextUncertain();
    EXPECT_EQ(rig.beeps, 1);
    EXPECT_EQ(rig.window->turnList()->selectedTurnIDs(), selected);
}

}  // namespace ReviewPlaybackControlsTests
}  // namespace auren

namespace auren {
namespace ReviewPlaybackControlsTests {

// Hands the key straight to the playback controls and returns whether they took it. `repeat` marks
// the event as auto-repeat, the way a held key arrives.
bool pressed(ReviewWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    return window.playback().handleKey(event);
}

TEST(ReviewPlaybackKeys, TheKeysPlaySeekAndMoveByTurnsAndArrowsAreTakenEvenWhileLoading) {
    ControlsRig rig;
    ReviewWindow& window = *rig.window;
    ASSERT_EQ(window.player().state(), ReviewPlayer::State::loading());
    // Arrows are taken while loading though they do nothing: no engine call is made and played()
    // stays false. J is declined in the same state, so it is free to go elsewhere.
    EXPECT_TRUE(pressed(window, Qt::Key_Left));
    EXPECT_TRUE(pressed(window, Qt::Key_Right));
    EXPECT_FALSE(pressed(window, Qt::Key_J)) << "J seeks only a ready player";
    EXPECT_TRUE(rig.engines.calls.empty());
    EXPECT_FALSE(window.playback().played());

    ASSERT_TRUE(rig.playerReady());
    rig.at(20);
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::string call;
    };
    // The rows form a chain from 20 s, each starting where the one before ended: 25, 20, 15, 20,
    // 25, 20. Reordering them changes the expected calls. In the Ctrl rows 25 and 20 are also turn
    // starts, as the fixture has one every 5 s.
    for (const Case& c : std::vector<Case>{{Qt::Key_Right, Qt::NoModifier, "seek 25"},
                                           {Qt::Key_Left, Qt::NoModifier, "seek 20"},
                                           {Qt::Key_J, Qt::NoModifier, "seek 15"},
                                           {Qt::Key_L, Qt::NoModifier, "seek 20"},
                                           {Qt::Key_Right, Qt::ControlModifier, "seek 25"},
                                           {Qt::Key_Left, Qt::ControlModifier, "seek 20"}}) {
        EXPECT_TRUE(pressed(window, c.key, c.modifiers)) << c.call;
        // Completes the seek so that the next key counts from the new position.
        rig.engines.completeSeeks();
        EXPECT_EQ(rig.lastCall(), c.call);
    }
    EXPECT_FALSE(pressed(window, Qt::Key_Right, Qt::ShiftModifier));
    EXPECT_FALSE(pressed(window, Qt::Key_Z, Qt::ControlModifier));

    EXPECT_TRUE(pressed(window, Qt::Key_Space));
    EXPECT_TRUE(window.player().isPlaying());
    // The repeated Space has to be taken even though it does nothing, or holding the key would
    // pass it on to the focused widget.
    EXPECT_TRUE(pressed(window, Qt::Key_Space, Qt::NoModifier, true)) << "a held space is taken";
    EXPECT_TRUE(window.player().isPlaying()) << "and does not toggle again";
    EXPECT_TRUE(pressed(window, Qt::Key_K));
    EXPECT_FALSE(window.player().isPlaying());
}

TEST(ReviewPlaybackKeys, ASpaceTypedInTheSearchFieldOrOnAFocusedButtonIsNotTaken) {
    ControlsRig rig;
    ASSERT_TRUE(rig.playerReady());
    ReviewWindow& window = *rig.window;
    ReviewKeyWindow& own = window.surface().ownedWindow();
    // Set while the window is still hidden, because changing the flag later would hide it again.
    // The window must be on screen, since the answer depends on which widget has the focus.
    own.setWindowFlag(Qt::X11BypassWindowManagerHint, true);
    window.show();
    QGuiApplication::sync();
    ASSERT_TRUE(rig.pumpUntil([&] { return own.isVisible(); }));
    // The key is declined both times, so the field can type it and the button can be pressed. A
    // focused button keeps the Space only while the style hints let Tab reach all controls, so its
    // turn in this loop counts on that setting.
    for (QWidget* focus : std::vector<QWidget*>{window.searchField(), rig.controls().playButton()}) {
        focus->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(rig.pumpUntil([&] { return QApplication::focusWidget() == focus; }));
        EXPECT_FALSE(pressed(window, Qt::Key_Space));
        EXPECT_FALSE(window.player().isPlaying());
    }
}

}  // namespace ReviewPlaybackControlsTests
}  // namespace auren

namespace auren {
namespace ReviewPlaybackControlsTests {

TEST(ReviewPlaybackControls, ANewEchoMaskWhileReadyRemakesTheMicrophonePlanOnce) {
    ControlsRig rig;
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    const ReviewPlayer& player = rig.window->player();
    // Later counts are compared with this one, because loading the player already makes at least
    // one plan and the exact number does not matter.
    const std::uint64_t loaded = player.micRefreshGeneration();
    ASSERT_GE(loaded, 1U) << "the plan of the loaded player";
    rig.window->refresh();
    rig.settle();
    EXPECT_EQ(player.micRefreshGeneration(), loaded) << "the same mask";

    // The mask's identity is changed in the session's snapshot directly. Three refreshes follow
    // before anything settles, so the new identity must be remembered at the first of them for the
    // count to rise by only one.
    rig.session().state().snapshot.echoMaskIdentity = "mask-2";
    rig.window->refresh();
    rig.window->refresh();
    rig.window->refreshPlayback();
    rig.settle();
    EXPECT_EQ(player.micRefreshGeneration(), loaded + 1) << "once for the new mask";
}

}  // namespace ReviewPlaybackControlsTests
}  // namespace auren

namespace auren {
namespace ReviewPlaybackControlsTests {

TEST(ReviewPlaybackControls, ReturnAndATurnsTimePlayOnlyAReadyPlayerAndFollowItAgain) {
    ControlsRig rig;
    // The main executor has not run since the window was made, so the
    // player's load, finished or not on the worker pool, is not applied yet.
    ReviewWindow& window = *rig.window;
    ASSERT_EQ(window.player().state(), ReviewPlayer::State::loading());
    TurnListView& list = *window.turnList();
    // The list's callbacks are called directly, as the table and the time labels would. Both are
    // ignored while the player loads, so played() stays false.
    list.select({"T03"}, false);
    list.table().onReturn();
    list.onPlay(40);
    EXPECT_FALSE(window.playback().played()) << "the player is still loading";

    ASSERT_TRUE(rig.playerReady());
    // A scroll comes before each command, because it switches following off; finding it on
    // afterwards is then the command's doing. Return plays the selected T03 from its start at 15
    // s, and onPlay(40) goes to the second it is given.
    list.onUserScroll();
    list.table().onReturn();
    EXPECT_TRUE(window.player().isPlaying());
    EXPECT_EQ(window.player().currentTime(), 15);
    EXPECT_TRUE(rig.controls().following());
    list.onUserScroll();
    list.onPlay(40);
    EXPECT_TRUE(rig.controls().following());
    EXPECT_EQ(window.player().currentTime(), 40);
}

}  // namespace ReviewPlaybackControlsTests
}  // namespace auren
