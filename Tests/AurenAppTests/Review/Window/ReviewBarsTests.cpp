/*
 * Drives the toolbar, status line, notices and menus of the review window through a
 * ReviewWindowRig and reads what the widgets then show. A test settles the rig first, changes the
 * session or the window, and calls refreshToolbar or refreshFooter where the change does not reach
 * the widgets through the bars themselves. Two tests compare pointers to check that unchanged
 * content keeps its widgets. Choices that must be remembered are read back from the rig's
 * defaults, and the last test measures the layout of the real window at two sizes.
 */
#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Widgets/OverflowRowView.hpp"
#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenAppModel/Review/Window/ReviewSpeakersPaneMemory.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "Review/Window/ReviewWindowFixture.hpp"

namespace auren {
namespace ReviewBarsTests {

using apptests::ReviewWindowRig;

// A separator comes out as "-", so the list keeps the place of each entry in the menu.
std::vector<std::string> menuTitles(const QMenu& menu) {
    std::vector<std::string> titles;
    for (const QAction* action : menu.actions()) {
        titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    return titles;
}

// The turn list's meeting with two of its turns fillers of no speaker.
std::vector<testsupport::SpokenTurn> turnsWithTwoFillers() {
    // Turns 10 and 20 are changed in place, so the meeting keeps its number of turns and their
    // times. The base list must have at least 21 turns, as the indexes are not checked.
    std::vector<testsupport::SpokenTurn> turns = apptests::TurnListFixture::turns();
    for (const auto& [index, words] : {std::pair(10, "um"), std::pair(20, "yeah")}) {
        turns[index].speakerID.reset();
        turns[index].words = words;
    }
    return turns;
}

// Hidden turns are left out of the turn count: 28 shown and 2 hidden become 30 shown after the
// toggle, and the part about hidden interjections then disappears instead of reading 0. The
// changes part stays even at 0.
TEST(ReviewBars, TheStatusLineOfTheMeetingCountsItsSpeakersShownTurnsAndHiddenInterjections) {
    ReviewWindowRig rig(true, turnsWithTwoFillers());
    rig.settle();
    EXPECT_EQ(rig.window->bars().statusLabel()->text().toStdString(),
              "3 speakers \u00b7 28 turns \u00b7 2 short interjections hidden \u00b7 0 changes");

    rig.window->bars().toggleShortInterjections();
    EXPECT_EQ(rig.window->bars().statusLabel()->text().toStdString(), "3 speakers \u00b7 30 turns \u00b7 0 changes");
    EXPECT_EQ(rig.services().defaults.boolean("reviewShowsShortInterjections"), true) << "the choice is remembered";
}

TEST(ReviewBars, RecomputedNoticesLeaveTheirViewsAndAnUnchangedAssignMenuIsKept) {
    ReviewWindowRig rig;
    rig.settle();
    ReviewWindow& window = *rig.window;
    ReviewBars& bars = window.bars();
    // A file name in a problem is shown as it is, never read as markup.
    window.setProblem("<a href=\"x\">notes</a>.md could not be read.");
    window.refreshFooter();
    // The label pointers are kept so that the second refresh can be checked for the same objects;
    // equal texts alone would not show whether the labels had been rebuilt.
    const QList<QLabel*> before = bars.notices()->findChildren<QLabel*>();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before.front()->text().toStdString(), "\u26a0 <a href=\"x\">notes</a>.md could not be read.");
    // A QLabel left to detect its format could take the tag in this file name for rich text and
    // show a link.
    EXPECT_EQ(before.front()->textFormat(), Qt::PlainText);
    window.refreshFooter();
    EXPECT_EQ(bars.notices()->findChildren<QLabel*>(), before) << "the same notices keep their views";

    const QMenu* menu = bars.assignPopUp()->menu();
    ASSERT_NE(menu, nullptr);
    const std::vector<std::string> titles = menuTitles(*menu);
    ASSERT_FALSE(titles.empty());
    EXPECT_EQ(titles.front(), "Assign to\u2026");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Unknown speaker"), titles.end());
    // Both refreshes run with the same speakers and people, so the menu has to be the same object
    // and not one with equal titles. Rebuilding it would replace a menu the user may have open.
    window.refresh();
    window.refreshToolbar();
    EXPECT_EQ(bars.assignPopUp()->menu(), menu) << "speakers and people are unchanged";
}

TEST(ReviewBars, TranscriptFilesThatCouldNotBeRewrittenAreToldUntilARewriteSucceeds) {
    ReviewWindowRig rig;
    rig.settle();
    ReviewWindow& window = *rig.window;
    ReviewBars& bars = window.bars();
    // This refers to the session's own export state, so setting or clearing `problem` changes what
    // the next footer refresh reads. The notice adds the warning sign in front of the text and
    // goes once the problem is empty.
    auto& exports = *window.review()->state().exports;
    exports.problem = "The transcript files could not be updated: exports must be a folder, not a file.";
    window.refreshFooter();
    const QList<QLabel*> shown = bars.notices()->findChildren<QLabel*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->text().toStdString(),
              "\u26a0 The transcript files could not be updated: exports must be a folder, not a file.");

    exports.problem.reset();
    window.refreshFooter();
    EXPECT_TRUE(bars.notices()->findChildren<QLabel*>().empty());
}

TEST(ReviewBars, SplitNeedsOneSelectedParagraphOfMoreThanOneWord) {
    // Three rows: Ada's one word, Ben's one word, Ada's three.
    ReviewWindowRig rig(true, {{.id = "T1", .start = 0, .end = 1, .speakerID = "S1", .words = "right"},
                               {.id = "T2", .start = 10, .end = 11, .speakerID = "S2", .words = "sure"},
                               {.id = "T3", .start = 20, .end = 24, .speakerID = "S1", .words = "we shipped it"}});
    rig.settle();
    ReviewWindow& window = *rig.window;
    ASSERT_EQ(window.allParagraphs().size(), 3U);
    // A session that cannot be edited could keep the button disabled for another reason, and the
    // three cases that expect false would then prove nothing.
    ASSERT_TRUE(rig.session().editability().isEditable());
    QPushButton& split = *window.bars().splitButton();
    struct Case {
        std::vector<std::string> selected;
        bool enabled;
    };
    for (const Case& c : std::vector<Case>{{{"T1"}, false}, {{"T3"}, true}, {{"T1", "T3"}, false}, {{}, false}}) {
        // The toolbar is refreshed after each selection, so the button tells of this case and not
        // of the one before. T1 fails for having one word, T1 with T3 for being two rows although
        // T3 alone could be split, and the empty selection for having no row.
        window.turnList()->select(c.selected, false);
        window.refreshToolbar();
        EXPECT_EQ(split.isEnabled(), c.enabled) << c.selected.size() << " selected, first "
                                                << (c.selected.empty() ? "none" : c.selected.front());
    }
}

TEST(ReviewBars, TheLearnBoxIsOffAndDisabledWithoutAPeopleStore) {
    ReviewWindowRig rig;
    rig.settle();
    ASSERT_FALSE(rig.session().state().profiles);
    // The session is asked to learn voices, yet the box must stay unchecked: without profiles the
    // missing store wins over the setting.
    rig.session().setLearnVoices(true);
    rig.window->refreshToolbar();
    QCheckBox& learn = *rig.window->bars().learnBox();
    EXPECT_FALSE(learn.isEnabled());
    EXPECT_FALSE(learn.isChecked());
}

TEST(ReviewBars, TheSpeakersPaneToggleIsRememberedAndRetitlesTheButtonAndTheMenuItem) {
    ReviewWindowRig rig;
    rig.settle();
    ReviewWindow& window = *rig.window;
    // Without animations the pane can hide without a timed slide; the test still waits until the
    // panes report it hidden before it reads the titles.
    window.panes().animationsOn = [] { return false; };
    ReviewBars& bars = window.bars();
    QAction item(QStringLiteral("Hide Speakers"));
    // The item carries the action's name as its object name, and starts with the title of the
    // other state so that the validation has something to change.
    item.setObjectName(QString::fromLatin1(ReviewBars::toggleSpeakersAction));
    EXPECT_EQ(bars.speakersButton()->text().toStdString(), "Hide Speakers");

    bars.toggleSpeakers();
    ASSERT_TRUE(rig.pumpUntil([&] { return window.panes().reportedHidden(); }));
    EXPECT_EQ(bars.speakersButton()->text().toStdString(), "Show Speakers");
    EXPECT_EQ(bars.speakersButton()->toolTip().toStdString(), "Show the speakers pane (Ctrl+Alt+S)");
    // A new memory object over the same defaults is asked, so the hidden state must have been
    // stored for this meeting and not just held by the window.
    EXPECT_TRUE(ReviewSpeakersPaneMemory(rig.services().defaults).isHidden("meeting-1"));
    EXPECT_TRUE(bars.validateMenuItem(item));
    EXPECT_EQ(item.text().toStdString(), "Show Speakers");

    QMenu menu;
    QAction* interjections = menu.addAction(QStringLiteral("Show Short Interjections"));
    interjections->setObjectName(QString::fromLatin1(ReviewBars::toggleShortInterjectionsAction));
    // The toggle comes after this call and before the menu shows, so a check mark set here once
    // would be out of date. The signal is emitted by hand, which runs the validation without
    // opening a menu.
    bars.validateOnShow(menu);
    bars.toggleShortInterjections();
    Q_EMIT menu.aboutToShow();
    EXPECT_TRUE(interjections->isChecked()) << "the menu is validated as it shows";
}

TEST(ReviewBars, EditingIsInsideTheViewThatHoldsTheFocus) {
    QWidget outer;
    auto* inner = new QWidget(&outer);
    auto* field = new QWidget(inner);
    QWidget elsewhere;
    // The second argument stands for the widget with the focus, so no real focus is needed. The
    // view itself and the widgets within it count; a widget of another window and null do not.
    EXPECT_TRUE(ReviewBars::isEditing(inner, field));
    EXPECT_TRUE(ReviewBars::isEditing(inner, inner));
    EXPECT_FALSE(ReviewBars::isEditing(inner, &elsewhere));
    EXPECT_FALSE(ReviewBars::isEditing(inner, nullptr));
}

}  // namespace ReviewBarsTests
}  // namespace auren

namespace auren {
namespace ReviewBarsTests {

TEST(ReviewBars, TheSpeakersMenusItemsNeedAPeopleStoreASuggestionAndAChangeToUndo) {
    ReviewWindowRig rig;
    rig.settle();
    ReviewWindow& window = *rig.window;
    ReviewBars& bars = window.bars();
    window.refreshToolbar();
    EXPECT_EQ(bars.confirmAllItem()->text().toStdString(), "Confirm All Suggestions");
    EXPECT_FALSE(bars.confirmAllItem()->isEnabled()) << "no people store, no suggestion";
    EXPECT_FALSE(bars.autoMergeItem()->isEnabled());
    EXPECT_FALSE(bars.undoItem()->isEnabled()) << "nothing to undo yet";
    // The check mark follows the session's setting even though the rig has no people store, unlike
    // the learn box, which stays unchecked then.
    rig.session().setAutoMergeVoices(true);
    window.refreshToolbar();
    EXPECT_TRUE(bars.autoMergeItem()->isChecked());
}

}  // namespace ReviewBarsTests
}  // namespace auren

namespace auren {
namespace ReviewBarsTests {

// The review's own window at its least size and at its first size, a
// notice under the footer: the toolbar on one line (what does not fit
// waits behind its overflow button), the panes, playback bar, footer and
// notice inside the window, and the panes taking the height left.
TEST(ReviewBars, TheOwnWindowHoldsTheToolbarOnOneLineAndThePlaybackBarAndFooterInView) {
    ReviewWindowRig rig;
    // The playback bar is among the parts measured below, so the player has to be ready before the
    // window is laid out.
    ASSERT_TRUE(rig.playerReady());
    rig.settle();
    ReviewWindow& window = *rig.window;
    window.setProblem("notes.md could not be read.");
    window.refreshFooter();
    ReviewKeyWindow& own = window.surface().ownedWindow();
    // On X11 this keeps the window manager from changing the size that is asked for. Setting a
    // window flag hides a window that is shown, so it is done before the loop shows it.
    own.setWindowFlag(Qt::X11BypassWindowManagerHint, true);
    for (const QSize size : {QSize(ReviewWindow::minimumWidth, ReviewWindow::minimumHeight),
                             QSize(ReviewKeyWindow::initialWidth, ReviewKeyWindow::initialHeight)}) {
        SCOPED_TRACE(size.width());
        own.resize(size);
        window.show();
        QGuiApplication::sync();
        // The window system may apply a resize later, so nothing is measured until the window is
        // visible at exactly this size; settling then lets the layout finish.
        ASSERT_TRUE(rig.pumpUntil([&] { return own.isVisible() && own.size() == size; }));
        rig.settle();
        ReviewBars& bars = window.bars();
        const auto* toolbar = dynamic_cast<OverflowRowView*>(bars.speakersButton()->parentWidget());
        ASSERT_NE(toolbar, nullptr);
        const QWidget* search = toolbar->findChild<QLineEdit*>();
        ASSERT_NE(search, nullptr);
        EXPECT_TRUE(search->isVisible()) << "the search field stays on the row";
        // Controls moved behind the overflow button are hidden and skipped. One pixel is allowed
        // because QRect centres are whole numbers: in a row 40 high the centre is 19, and a
        // control 23 high at y 9 has its centre at 20.
        for (const QWidget* control : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // One line: every control shown centred on the row's middle.
            if (control->isVisible()) EXPECT_LE(std::abs(control->geometry().center().y() - toolbar->rect().center().y()), 1);
        }
        // The part's corner is mapped into the window's coordinates, so parts at different depths
        // can be compared with one rectangle. A missing or hidden part fails, and so does one that
        // sticks out by a pixel.
        const auto inWindow = [&](const QWidget* part) {
            return part != nullptr && part->isVisible() &&
                   own.rect().contains(QRect(part->mapTo(&own, QPoint(0, 0)), part->size()));
        };
        EXPECT_TRUE(inWindow(toolbar));
        EXPECT_TRUE(inWindow(&window.panes()));
        EXPECT_TRUE(inWindow(apptests::playbackBar(own))) << "the playback bar";
        EXPECT_TRUE(inWindow(bars.learnBox()->parentWidget())) << "the footer";
        EXPECT_TRUE(inWindow(bars.notices())) << "the notice";
        EXPECT_GE(window.panes().height(), 180);
    }
}

}  // namespace ReviewBarsTests
}  // namespace auren
