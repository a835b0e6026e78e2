/*
 * Drives a live meeting view over a real session folder and checks what it shows and what it lets
 * the user do. Journal phrases, volatile text and hints become visible once a tick of the manual
 * timer has started a read and that read has settled, so the tests wait with tickUntil before they
 * look. Header updates go to the view directly, and their phase decides whether phrases can be
 * edited. Text positions are taken from the edit targets of the current rendering, because new
 * text can move a phrase.
 */
#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenAppModel/MainWindow/MeetingContent/LiveEditTarget.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingHeaderBar.hpp"
#include "AurenAppTests/MainWindow/MeetingContent/LiveMeetingViewFixture.hpp"
#include "AurenCore/Transcript/Transcript.hpp"

namespace auren {
namespace LiveMeetingViewTests {

using apptests::LiveViewRig;
using testsupport::livePhrase;

QString listening() { return QString::fromUtf8(LiveTranscriptView::listeningText); }

// Where the text of the phrase with that key starts; -1 without one.
int phraseStart(const LiveViewRig& rig, const std::string& key) {
    // A key joins the segment ID and its word range, so the three words of phrase "A" give
    // "A#0-3". Volatile text has no target and cannot be found this way.
    for (const LiveEditTarget& target : rig.transcript().targets()) {
        if (target.key() == key) return target.range.location;
    }
    return -1;
}

std::vector<std::string> menuTexts(const QMenu& menu) {
    std::vector<std::string> texts;
    for (const QAction* action : menu.actions()) {
        // Separators become "---", so one list comparison checks both the entries and where the
        // divider stands.
        texts.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    }
    return texts;
}

TEST(LiveMeetingView, ThePlaceholderSaysWhetherWordsMayStillCome) {
    struct Case {
        LiveMeetingPhase phase;
        QString text;
    };
    const std::vector<Case> cases{
        {LiveMeetingPhase::starting, listening()},
        {LiveMeetingPhase::recording, listening()},
        {LiveMeetingPhase::saving, listening()},
        {LiveMeetingPhase::saved, QStringLiteral("Nothing was transcribed.")},
        {LiveMeetingPhase::failed, QStringLiteral("Nothing was transcribed.")},
    };
    LiveViewRig rig;
    ASSERT_TRUE(rig.showView());
    EXPECT_EQ(rig.transcript().placeholder()->text(), listening()) << "a new view waits for words";
    // One view passes through all the phases in turn. Saving still shows the listening text; saved
    // and failed are the phases that switch to the final sentence.
    for (const Case& c : cases) {
        rig.header(c.phase);
        // The tick completes a read after the phase change, so the placeholder is judged against a
        // session that was read and found empty.
        ASSERT_TRUE(rig.tick());
        EXPECT_EQ(rig.transcript().placeholder()->text(), c.text) << static_cast<int>(c.phase);
        EXPECT_TRUE(rig.transcript().placeholder()->isVisible());
        EXPECT_TRUE(rig.shown().isEmpty());
    }
}

TEST(LiveMeetingView, AppendedPhrasesAppearWithTheirSpeakerAndTime) {
    LiveViewRig rig;
    rig.header(LiveMeetingPhase::recording);
    ASSERT_TRUE(rig.showView());

    rig.phrase(livePhrase("A", "mic", 1.2, "we ship today"));
    ASSERT_TRUE(rig.tickUntil([&] { return !rig.shown().isEmpty(); }));
    EXPECT_EQ(rig.shown(), QStringLiteral("\u25CF Mic  0:00:01\nwe ship today"));
    EXPECT_FALSE(rig.transcript().placeholder()->isVisible());

    // 3725 s is 3600 + 2 × 60 + 5, shown as 1:02:05. The 1.2 s of the first phrase lose their
    // fraction and show as 0:00:01.
    rig.phrase(livePhrase("B", "system", 3725, "sounds good"));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("sounds good")); }));
    EXPECT_EQ(rig.shown(), QStringLiteral("\u25CF Mic  0:00:01\nwe ship today\n\u25CF System  1:02:05\nsounds good"));

    // A name given to a phrase shows on its label at the next read.
    rig.hint(testsupport::speakerHint("H1", "Anna Berg", "A", 0, 3));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("Anna Berg")); }));
    // The hint covers words 0 to 3, all of phrase A, so the name goes in front of the track on its
    // label. B's paragraph still follows, hence startsWith rather than equality.
    EXPECT_TRUE(rig.shown().startsWith(QStringLiteral("\u25CF Anna Berg \u00B7 Mic  0:00:01\nwe ship today")));

    // Words still being recognised show, but only finalized phrases can be edited.
    rig.volatileText("system", {livePhrase("v1", "system", 3800, "and then")});
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("and then")); }));
    std::vector<std::string> keys;
    for (const LiveEditTarget& target : rig.transcript().targets()) keys.push_back(target.key());
    // The volatile "v1" is on screen but gives no target. The word ranges follow the phrases:
    // three words in "we ship today", two in "sounds good".
    EXPECT_EQ(keys, (std::vector<std::string>{"A#0-3", "B#0-2"}));
}

TEST(LiveMeetingView, FollowingEndsMoreThan24PixelsAboveTheEndAndTheJumpResumesIt) {
    LiveViewRig rig;
    rig.header(LiveMeetingPhase::recording);
    ASSERT_TRUE(rig.showView(900, 400));
    for (int n = 0; n < 60; ++n) {
        rig.phrase(livePhrase("p" + std::to_string(n), n % 2 == 0 ? "mic" : "system", n * 10.0, "words of phrase " + std::to_string(n)));
    }
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("phrase 59")); }));
    QScrollBar& scroll = rig.scroll();
    // The cases below need a scroll range well beyond the 24 pixel limit. QScrollBar clamps values
    // outside its range, so with a short text they would not test the distances they name.
    ASSERT_GT(scroll.maximum(), 100);
    EXPECT_EQ(scroll.value(), scroll.maximum()) << "the newest words are in view";

    struct Case {
        int above;
        bool following;
    };
    for (const Case c : {Case{0, true}, Case{24, true}, Case{25, false}, Case{200, false}}) {
        // Each case starts again from the end, so the state left by the one before cannot decide
        // the result. The limit is inclusive: 24 pixels above the maximum still follows, 25 does
        // not, and the pill shows exactly when following is off.
        rig.transcript().jumpToLive();
        scroll.setValue(scroll.maximum() - c.above);
        EXPECT_EQ(rig.transcript().follow().following(), c.following) << c.above;
        EXPECT_EQ(rig.transcript().jumpPill()->isVisible(), !c.following) << c.above;
    }

    // Not following, new words leave the view where it is.
    const int kept = scroll.value();
    rig.phrase(livePhrase("late", "mic", 900, "a late phrase"));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("a late phrase")); }));
    EXPECT_EQ(scroll.value(), kept);

    // The pill follows again, caret and view at the end.
    ASSERT_EQ(rig.transcript().jumpButton()->text().toStdString(), "Jump to Live");
    QTest::mouseClick(rig.transcript().jumpButton(), Qt::LeftButton);
    EXPECT_TRUE(rig.transcript().follow().following());
    EXPECT_EQ(scroll.value(), scroll.maximum());
    EXPECT_FALSE(rig.transcript().jumpPill()->isVisible());
    EXPECT_EQ(rig.transcript().selection().location, rig.shown().size());

    // Scrolling back down resumes following too.
    scroll.setValue(0);
    ASSERT_FALSE(rig.transcript().follow().following());
    // Ten pixels above the end lies within the limit of 24, so following resumes without the exact
    // end being reached.
    scroll.setValue(scroll.maximum() - 10);
    EXPECT_TRUE(rig.transcript().follow().following());
    EXPECT_FALSE(rig.transcript().jumpPill()->isVisible());
}

TEST(LiveMeetingView, ADragHoldsNewTextUntilTheButtonIsUpThenKeepsTheSelectedWords) {
    LiveViewRig rig;
    rig.header(LiveMeetingPhase::recording);
    ASSERT_TRUE(rig.showView());
    rig.phrase(livePhrase("A", "mic", 20, "alpha beta gamma delta"));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("delta")); }));
    const int start = phraseStart(rig, "A#0-4");
    ASSERT_GE(start, 0);

    QWindow* window = rig.view().windowHandle();
    ASSERT_NE(window, nullptr);
    // The mouse events go to the QWindow in window coordinates, so Qt delivers them as real input
    // and the button counts as down until the release. In "alpha beta gamma delta" offset 6 is the
    // start of "beta" and offset 13 lies inside "gamma".
    QTest::mousePress(window, Qt::LeftButton, {}, rig.pointOf(start + 6));
    QTest::mouseMove(window, rig.pointOf(start + 13));
    const QString selected = rig.text().textCursor().selectedText();
    ASSERT_FALSE(selected.isEmpty());
    // The selection's distance from the start of its phrase is what must survive; its absolute
    // position will change.
    const int offset = rig.transcript().selection().location - start;

    // An earlier phrase of the other track arrives: it would come first.
    const QString before = rig.shown();
    rig.phrase(livePhrase("B", "system", 2, "first words"));
    // A filled held() shows that a read has found the new phrase and put its text aside. The extra
    // tick afterwards checks that a later poll does not let it through while the button is still
    // down.
    ASSERT_TRUE(rig.tickUntil([&] { return rig.transcript().held().has_value(); }));
    ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.shown(), before) << "the text is held while the button is down";
    EXPECT_FALSE(rig.transcript().follow().following());
    EXPECT_TRUE(rig.transcript().jumpPill()->isVisible());

    QTest::mouseRelease(window, Qt::LeftButton, {}, rig.pointOf(start + 13));
    ASSERT_TRUE(rig.tick()) << "one tick after the release shows the held text";
    EXPECT_TRUE(rig.shown().startsWith(QStringLiteral("\u25CF System  0:00:02\nfirst words")));
    EXPECT_FALSE(rig.transcript().held().has_value());
    // The start is looked up again because the paragraph for B now stands above the phrase. The
    // selection has to sit at the old offset from this new start, with the same words selected.
    const int moved = phraseStart(rig, "A#0-4");
    ASSERT_GT(moved, start);
    EXPECT_EQ(rig.text().textCursor().selectedText(), selected);
    EXPECT_EQ(rig.transcript().selection().location - moved, offset);
}

TEST(LiveMeetingView, EditingNeedsOneFinalizedPhraseWhileTheMeetingIsLive) {
    LiveViewRig rig;
    rig.header(LiveMeetingPhase::recording);
    ASSERT_TRUE(rig.showView());
    rig.phrase(livePhrase("A", "mic", 1, "first phrase here"));
    rig.phrase(livePhrase("B", "system", 30, "second phrase there"));
    rig.volatileText("mic", {livePhrase("v", "mic", 60, "still coming")});
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("still coming")); }));
    const int a = phraseStart(rig, "A#0-3");
    const int b = phraseStart(rig, "B#0-3");
    // Volatile text has no edit target, so its position has to be searched for in the shown text.
    const int v = static_cast<int>(rig.shown().indexOf(QStringLiteral("still coming")));

    struct Case {
        const char* what;
        int start;
        int end;
        bool enabled;
    };
    // The offsets count characters from each phrase's start. In "second phrase there", 7 to 19
    // covers "phrase there", and a - 3 falls into the time at the end of the label line above
    // phrase A. Both edit buttons follow the same rule, so one flag serves for the two.
    const std::vector<Case> cases{
        {"a caret in a finalized phrase", a + 3, a + 3, true},
        {"two words of one phrase", b + 7, b + 19, true},
        {"a selection across two phrases", a + 3, b + 3, false},
        {"a caret in volatile text", v + 2, v + 2, false},
        {"a caret in a label", a - 3, a - 3, false},
    };
    for (const Case& c : cases) {
        rig.selectRange(c.start, c.end);
        EXPECT_EQ(rig.transcript().correctTextButton()->isEnabled(), c.enabled) << c.what;
        EXPECT_EQ(rig.transcript().nameSpeakerButton()->isEnabled(), c.enabled) << c.what;
    }

    // A caret in a phrase of a saved meeting edits nothing.
    rig.header(LiveMeetingPhase::saved);
    // A new phase starts a read at once, so it is enough to let that read finish; no tick is
    // needed.
    ASSERT_TRUE(rig.settle());
    rig.selectRange(phraseStart(rig, "A#0-3") + 3, phraseStart(rig, "A#0-3") + 3);
    EXPECT_FALSE(rig.transcript().correctTextButton()->isEnabled());
    EXPECT_FALSE(rig.transcript().nameSpeakerButton()->isEnabled());
}

TEST(LiveMeetingView, ARightClickOnAFinalizedPhraseSelectsTheWordAndOffersTheEditsOnTop) {
    LiveViewRig rig;
    rig.header(LiveMeetingPhase::recording);
    ASSERT_TRUE(rig.showView());
    rig.phrase(livePhrase("A", "mic", 1, "alpha beta gamma"));
    rig.volatileText("system", {livePhrase("v", "system", 40, "maybe more")});
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("maybe more")); }));
    const int a = phraseStart(rig, "A#0-3");

    // contextMenu takes a point in the viewport, unlike the mouse events of the drag test, which
    // need window points. Offset 7 lies inside "beta", which spans 6 to 10.
    const std::unique_ptr<QMenu> menu = rig.transcript().contextMenu(rig.viewportPointOf(a + 7));
    const std::vector<std::string> texts = menuTexts(*menu);
    ASSERT_GE(texts.size(), 4u);
    // Only the top of the menu is fixed here: the two edits and a divider. The size check asks for
    // at least one more entry below them, whose text is left open.
    EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + 3),
              (std::vector<std::string>{"Correct Text\u2026", "Name Speaker\u2026", "---"}));
    EXPECT_EQ(rig.text().textCursor().selectedText().toStdString(), "beta") << "the clicked word";
    EXPECT_TRUE(menu->actions().at(0)->isEnabled());
    EXPECT_TRUE(menu->actions().at(1)->isEnabled());

    // A selection on the same phrase stays as it is.
    rig.selectRange(a, a + 10);
    // Offset 13 is in "gamma", outside the selected "alpha beta" but in the same phrase. That is
    // enough to keep the selection instead of replacing it with the clicked word.
    const std::unique_ptr<QMenu> again = rig.transcript().contextMenu(rig.viewportPointOf(a + 13));
    EXPECT_EQ(rig.text().textCursor().selectedText().toStdString(), "alpha beta");
    EXPECT_EQ(menuTexts(*again).front(), "Correct Text\u2026");

    const auto hasEdits = [](const QMenu& shown) {
        const std::vector<std::string> all = menuTexts(shown);
        return std::find(all.begin(), all.end(), "Correct Text\u2026") != all.end();
    };
    const int v = static_cast<int>(rig.shown().indexOf(QStringLiteral("maybe more")));
    EXPECT_FALSE(hasEdits(*rig.transcript().contextMenu(rig.viewportPointOf(v + 2)))) << "volatile text";

    rig.header(LiveMeetingPhase::saved);
    ASSERT_TRUE(rig.settle());
    const int saved = phraseStart(rig, "A#0-3");
    EXPECT_FALSE(hasEdits(*rig.transcript().contextMenu(rig.viewportPointOf(saved + 7)))) << "a saved meeting";
}

TEST(LiveMeetingView, NarrowViewsShortenTheBackAndStopButtons) {
    struct Case {
        int width;
        LiveMeetingPhase phase;
        MeetingRecordingControls::Stop stop;
        std::string back;
        std::string title;
    };
    // Both limits are tested on either side: the back text is present from 520 pixels and the stop
    // title from 640, and one pixel less leaves just the icon. The last case shows that the title
    // depends on the kind of stop as well as on the width.
    const std::vector<Case> cases{
        {519, LiveMeetingPhase::recording, MeetingRecordingControls::Stop::stopAndSave, "", ""},
        {520, LiveMeetingPhase::recording, MeetingRecordingControls::Stop::stopAndSave, "Meetings", ""},
        {639, LiveMeetingPhase::recording, MeetingRecordingControls::Stop::stopAndSave, "Meetings", ""},
        {640, LiveMeetingPhase::recording, MeetingRecordingControls::Stop::stopAndSave, "Meetings", "Stop and Save\u2026"},
        {640, LiveMeetingPhase::starting, MeetingRecordingControls::Stop::cancelStart, "Meetings", "Stop Recording"},
    };
    LiveViewRig rig;
    ASSERT_TRUE(rig.showView());
    LiveMeetingHeaderBar& bar = *rig.view().headerBar();
    for (const Case& c : cases) {
        MeetingRecordingControls controls = rig.recordingControls();
        controls.stop = c.stop;
        rig.header(c.phase, controls);
        rig.view().resize(c.width, 600);
        // Pumping lets the events that follow the resize run before the button texts are read.
        ASSERT_TRUE(rig.pumpUntil([&] { return rig.view().width() == c.width; }));
        EXPECT_EQ(bar.backButton()->text().toStdString(), c.back) << c.width;
        EXPECT_FALSE(bar.backButton()->icon().isNull());
        EXPECT_EQ(bar.stopButton()->text().toStdString(), c.title) << c.width;
        EXPECT_FALSE(bar.stopButton()->icon().isNull());
        // The tooltip carries the full title at each of these widths, so a button reduced to its
        // icon can still be told apart.
        const std::string tip = c.stop == MeetingRecordingControls::Stop::stopAndSave ? "Stop and Save\u2026"
                                                                                       : "Stop Recording";
        EXPECT_EQ(bar.stopButton()->toolTip().toStdString(), tip);
    }
}

TEST(LiveMeetingView, RecordingButtonsShowOnlyForThisSessionsStopAndSendItsCommands) {
    LiveViewRig rig;
    ASSERT_TRUE(rig.showView());
    LiveMeetingHeaderBar& bar = *rig.view().headerBar();
    struct Case {
        const char* what;
        LiveMeetingPhase phase;
        std::function<void(MeetingRecordingControls&)> change;
        bool shown;
    };
    // The first case leaves the controls as they are. Each of the others spoils one condition: the
    // session ID, the presence of a stop, or the phase.
    const std::vector<Case> cases{
        {"this session's recording", LiveMeetingPhase::recording, [](MeetingRecordingControls&) {}, true},
        {"another session", LiveMeetingPhase::recording,
         [](MeetingRecordingControls& controls) { controls.sessionID = "OTHER"; }, false},
        {"no stop", LiveMeetingPhase::recording,
         [](MeetingRecordingControls& controls) { controls.stop.reset(); }, false},
        {"saving", LiveMeetingPhase::saving, [](MeetingRecordingControls&) {}, false},
    };
    for (const Case& c : cases) {
        // Fresh controls for each case keep one case's change from reaching the next.
        MeetingRecordingControls controls = rig.recordingControls();
        c.change(controls);
        rig.header(c.phase, controls);
        EXPECT_EQ(bar.recordingControls()->isVisible(), c.shown) << c.what;
    }

    // The loop ended with the buttons hidden by the saving phase, so a recording header brings
    // them back before the clicks.
    rig.header(LiveMeetingPhase::recording, rig.recordingControls());
    bar.stopButton()->click();
    bar.pauseButton()->click();
    MeetingRecordingControls paused = rig.recordingControls();
    // The one button serves both directions: the pause value in the controls decides its tooltip
    // and whether a click sends pause or resume.
    paused.pause = MeetingRecordingControls::Pause::resume;
    rig.header(LiveMeetingPhase::paused, paused);
    EXPECT_EQ(bar.pauseButton()->toolTip().toStdString(), "Resume Recording");
    bar.pauseButton()->click();
    EXPECT_EQ(rig.commands, (std::vector<MeetingRecordingCommand>{MeetingRecordingCommand::stop,
                                                                   MeetingRecordingCommand::pause,
                                                                   MeetingRecordingCommand::resume}));

    // The phase stays at recording and the stop stays set, so the two enabled flags alone must
    // hold the clicks back. The count remains at the three commands sent above.
    MeetingRecordingControls stopping = rig.recordingControls();
    stopping.stopEnabled = false;
    stopping.pauseEnabled = false;
    rig.header(LiveMeetingPhase::recording, stopping);
    bar.stopButton()->click();
    bar.pauseButton()->click();
    EXPECT_EQ(rig.commands.size(), 3u) << "disabled controls send nothing";
}

TEST(LiveMeetingView, OnlyANewPhaseReadsAtOnceAndSavedPrefersTheSavedTranscript) {
    LiveViewRig rig;
    rig.header(LiveMeetingPhase::recording, rig.recordingControls());
    ASSERT_TRUE(rig.showView());
    rig.phrase(livePhrase("A", "mic", 1, "heard live"));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("heard live")); }));

    const int reads = rig.view().readsStarted();
    rig.header(LiveMeetingPhase::recording, rig.recordingControls(), "00:01:05 · 3 MB used");
    EXPECT_EQ(rig.view().readsStarted(), reads) << "the same phase reads at the next tick only";
    EXPECT_EQ(rig.view().headerBar()->statusLabel()->text().toStdString(), "00:01:05 · 3 MB used");

    Transcript saved;
    saved.id = "R1";
    saved.locale = "en-US";
    // The track and start time match the live phrase, so the label would be the same for either
    // source; the words show which one was read.
    saved.segments.push_back(livePhrase("S", "mic", 1, "saved words"));
    // The transcript has to be stored before the header turns to saved, because that change starts
    // the read at once and no tick follows to pick up a later write.
    rig.session.archive()->saveTranscript(saved, false);
    rig.header(LiveMeetingPhase::saved);
    // The count is checked before settle, so the read must have been started inside the header
    // update itself.
    EXPECT_EQ(rig.view().readsStarted(), reads + 1) << "a new phase reads at once";
    ASSERT_TRUE(rig.settle());
    EXPECT_EQ(rig.shown(), QStringLiteral("\u25CF Mic  0:00:01\nsaved words"));
    rig.selectRange(phraseStart(rig, "S#0-2") + 2, phraseStart(rig, "S#0-2") + 2);
    EXPECT_FALSE(rig.transcript().correctTextButton()->isEnabled());
    // This header was given no detail, so the status label falls back to a text for the phase.
    EXPECT_EQ(rig.view().headerBar()->statusLabel()->text().toStdString(), "Saved");
}

TEST(LiveMeetingView, AnUnchangedPollBuildsNothingAndAChangeKeepsSelectionAndScroll) {
    LiveViewRig rig;
    rig.header(LiveMeetingPhase::recording);
    ASSERT_TRUE(rig.showView(900, 400));
    for (int n = 0; n < 40; ++n) rig.phrase(livePhrase("p" + std::to_string(n), "mic", n * 10.0, "some words " + std::to_string(n)));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("words 39")); }));

    // The counters watch separate stages: reads started, paragraphs built and text written.
    // contentsChange comes from the document itself and also reports changes that the view's own
    // write counter might not count.
    int changes = 0;
    QObject::connect(rig.text().document(), &QTextDocument::contentsChange, &rig.text(), [&] { ++changes; });
    const int reads = rig.view().readsStarted();
    const int builds = rig.view().paragraphBuilds();
    const int writes = rig.transcript().textWrites();
    for (int tick = 0; tick < 3; ++tick) ASSERT_TRUE(rig.tick());
    EXPECT_EQ(rig.view().readsStarted(), reads + 3);
    EXPECT_EQ(rig.view().paragraphBuilds(), builds) << "nothing new, no paragraphs";
    EXPECT_EQ(rig.transcript().textWrites(), writes);
    EXPECT_EQ(changes, 0) << "the text storage is untouched";

    // Scrolled up with two words of a phrase selected, a new phrase re-renders.
    rig.scroll().setValue(40);
    const int p3 = phraseStart(rig, "p3#0-3");
    rig.selectRange(p3 + 5, p3 + 10);
    // Setting the text cursor can scroll to bring the caret into view, so the position is set once
    // more after the selection.
    rig.scroll().setValue(40);
    const QString selected = rig.text().textCursor().selectedText();
    rig.phrase(livePhrase("p40", "mic", 400, "some words 40"));
    ASSERT_TRUE(rig.tickUntil([&] { return rig.shown().contains(QStringLiteral("words 40")); }));
    // However many ticks the wait took, the one new phrase may cause just one build.
    EXPECT_EQ(rig.view().paragraphBuilds(), builds + 1);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(rig.text().textCursor().selectedText(), selected);
    // The new phrase starts at 400 s, after the others, so nothing above the visible part changes
    // and the same scroll value still shows the same lines.
    EXPECT_EQ(rig.scroll().value(), 40);
    EXPECT_FALSE(rig.transcript().follow().following());
}

}  // namespace LiveMeetingViewTests
}  // namespace auren
