/*
 * Checks which keys the review takes for itself and which it leaves to the menus or the focused
 * widget. The helpers hand a made-up key press straight to ReviewKeys or to the playback controls
 * and return whether it was taken; Qt never delivers the event, so any effect seen comes from the
 * handler. What a key does can depend on the focused widget, so the tests named ReviewKeysFocus
 * use ShownRig, which puts the window on screen and waits until it is visible. Undo is told apart
 * by its outcome: the rig's review has no change, so asking it to undo sets the window's problem
 * text.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleHints>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"
#include "AurenApp/Review/Window/ReviewKeys.hpp"
#include "AurenApp/Review/Window/ReviewPanes.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenAppTests/Review/Window/ReviewWindowFixture.hpp"

namespace auren {
namespace ReviewKeysTests {

using apptests::ReviewWindowRig;

// The ReviewKeys object lives for one call, so nothing can carry over from one key to the next
// except through the window itself.
bool shortcut(ReviewWindow& window, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString());
    return ReviewKeys(window).handleKey(event);
}

bool playbackKey(ReviewWindow& window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString());
    return window.playback().handleKey(event);
}

// A review window on screen, active, its player ready.
struct ShownRig : ReviewWindowRig {
    // The checks are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. A failure here is reported, but the test body still runs.
    ShownRig() {
        EXPECT_TRUE(playerReady());
        settle();
        ReviewKeyWindow& own = window->surface().ownedWindow();
        // Has to come before show(): changing a window flag on a visible widget hides it again.
        own.setWindowFlag(Qt::X11BypassWindowManagerHint, true);
        window->show();
        QGuiApplication::sync();
        EXPECT_TRUE(pumpUntil([&] { return own.isVisible(); }));
    }
    // Gives back whether the focus arrived in time instead of failing by itself, so callers wrap
    // it in ASSERT_TRUE to stop where the rest would make no sense.
    bool focus(QWidget& widget) {
        widget.activateWindow();
        widget.setFocus(Qt::OtherFocusReason);
        return pumpUntil([&] { return QApplication::focusWidget() == &widget; });
    }
    TurnWordEditor& editor() { return window->turnList()->wordEditor(); }
};

TEST(ReviewKeys, ShortcutsOutsideATextFieldAreLeftToTheMenusOrTakeTheReviewsOwnAction) {
    ReviewWindowRig rig;
    rig.settle();
    ReviewWindow& window = *rig.window;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool handled;
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // False means the key is left for the menus. Modifiers must match as a whole: Ctrl+Z is taken,
    // but Ctrl+Alt+Z and Ctrl+Shift+Z are not, as no text field has the focus here.
    const std::vector<Case> cases{
        {Qt::Key_Z, ctrl | Qt::ShiftModifier, false},  // redo is the menus'
        {Qt::Key_X, ctrl, false},
        {Qt::Key_C, ctrl, false},
        {Qt::Key_V, ctrl, false},
        {Qt::Key_A, ctrl, false},
        {Qt::Key_Q, ctrl, false},
        {Qt::Key_E, ctrl | Qt::MetaModifier, false},  // Super makes it another key
        {Qt::Key_Z, ctrl | Qt::AltModifier, false},
        {Qt::Key_Apostrophe, ctrl, true},
        {Qt::Key_Z, ctrl, true},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(shortcut(window, cases[i].key, cases[i].modifiers), cases[i].handled) << "case " << i;
    }
    // The undo answers later, not within handleKey(), so the problem has to be waited for. Its
    // text shows that the key reached the review's undo and was not just swallowed.
    ASSERT_TRUE(rig.pumpUntil([&] { return window.problem().has_value(); }));
    EXPECT_EQ(*window.problem(), "There is no change in this window to undo.") << "Ctrl+Z undid the review";
}

TEST(ReviewKeysFocus, CtrlShortcutsOpenTheExportMenuToggleTheSpeakersPaneAndCloseTheWindow) {
    ShownRig rig;
    ReviewWindow& window = *rig.window;
    // Read and not assumed, so the test holds whichever way the pane starts; the two presses flip
    // it and bring it back.
    const bool hidden = window.panes().speakersHidden();
    EXPECT_TRUE(shortcut(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(window.panes().speakersHidden(), !hidden);
    EXPECT_TRUE(shortcut(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier));
    EXPECT_EQ(window.panes().speakersHidden(), hidden);

    QToolButton* exportPopUp = nullptr;
    // The button is found by its visible text, so renaming the Export button makes the assertion
    // below fail.
    for (QToolButton* button : window.surface().ownedWindow().findChildren<QToolButton*>()) {
        if (button->text() == QStringLiteral("Export")) exportPopUp = button;
    }
    ASSERT_NE(exportPopUp, nullptr);
    ASSERT_NE(exportPopUp->menu(), nullptr);
    EXPECT_TRUE(shortcut(window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(rig.pumpUntil([&] { return exportPopUp->menu()->isVisible(); })) << "the menu opened";
    // The popup is hidden first, so that an open menu plays no part in the check of closing the
    // window.
    exportPopUp->menu()->hide();

    ReviewKeyWindow& own = window.surface().ownedWindow();
    EXPECT_TRUE(shortcut(window, Qt::Key_W, Qt::ControlModifier));
    EXPECT_TRUE(rig.pumpUntil([&] { return !own.isVisible(); })) << "nothing pending: it closes";
}

TEST(ReviewKeysFocus, CtrlZInTheWordFieldUndoesTypingWhileItShowsAChangeAndOtherwiseTheReview) {
    ShownRig rig;
    ReviewWindow& window = *rig.window;
    // Edit mode comes first and wordEdit() is asserted after beginEditing(), because the rest of
    // the test means nothing unless a word is really being edited.
    window.wordCommands().setEditMode(true);
    rig.editor().beginEditing(0, 0, 0, false);
    ASSERT_TRUE(rig.editor().wordEdit());
    QLineEdit& field = rig.editor().field();
    const QString shown = field.text();
    ASSERT_TRUE(rig.focus(field));
    EXPECT_FALSE(playbackKey(window, Qt::Key_Space)) << "a space typed in the word field stays there";
    EXPECT_FALSE(window.player().isPlaying());

    // The letters are sent as key clicks because typing fills the line edit's undo history, which
    // setText() would clear. One Ctrl+Z then takes both letters back.
    QTest::keyClicks(&field, QStringLiteral("xy"));
    ASSERT_NE(field.text(), shown);
    EXPECT_TRUE(shortcut(window, Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(field.text(), shown) << "the typing was undone";
    // Settling gives a review undo, had one been started, the time to set its problem; checking at
    // once could miss it.
    rig.settle();
    EXPECT_FALSE(window.problem()) << "the review was not asked to undo";
    EXPECT_TRUE(shortcut(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier)) << "redo in a field";
    EXPECT_NE(field.text(), shown);

    // Back to the shown text, with nothing left to undo: the review undoes.
    field.setText(shown);
    ASSERT_FALSE(field.isUndoAvailable());
    EXPECT_TRUE(shortcut(window, Qt::Key_Z, Qt::ControlModifier));
    ASSERT_TRUE(rig.pumpUntil([&] { return window.problem().has_value(); }));
    EXPECT_EQ(*window.problem(), "There is no change in this window to undo.");

    // The field set to other words without typing still shows a change.
    field.setText(QStringLiteral("other words"));
    window.setProblem(std::nullopt);
    EXPECT_TRUE(shortcut(window, Qt::Key_Z, Qt::ControlModifier));
    rig.settle();
    EXPECT_FALSE(window.problem());
}

TEST(ReviewKeysFocus, EditingShortcutsGoToTheFocusedSearchFieldAndCtrlFFocusesIt) {
    ShownRig rig;
    ReviewWindow& window = *rig.window;
    QLineEdit& search = *window.searchField();
    // The focus is put on the table first, so that Ctrl+F has something to change.
    ASSERT_TRUE(rig.focus(window.turnList()->table()));
    EXPECT_TRUE(shortcut(window, Qt::Key_F, Qt::ControlModifier));
    ASSERT_TRUE(rig.pumpUntil([&] { return QApplication::focusWidget() == &search; }));
    // setText() leaves nothing selected, so the selection can only come from Ctrl+A. Each step
    // feeds the next: the selection is cut to the clipboard, and the paste brings the same word
    // back.
    search.setText(QStringLiteral("billing"));
    EXPECT_TRUE(shortcut(window, Qt::Key_A, Qt::ControlModifier));
    EXPECT_EQ(search.selectedText(), QStringLiteral("billing"));
    EXPECT_TRUE(shortcut(window, Qt::Key_X, Qt::ControlModifier));
    EXPECT_TRUE(search.text().isEmpty());
    EXPECT_TRUE(shortcut(window, Qt::Key_V, Qt::ControlModifier));
    EXPECT_EQ(search.text(), QStringLiteral("billing"));
}

TEST(ReviewKeysFocus, SpaceOnAFocusedButtonPressesItOnlyWhileEveryControlTakesTheFocus) {
    ShownRig rig;
    ReviewWindow& window = *rig.window;
    QStyleHints& hints = *QGuiApplication::styleHints();
    // The hint belongs to the whole application, so the old value is kept and put back at the end
    // for later tests in the same process. After it is changed the checks are EXPECT, so a failure
    // still gets to the line that restores it.
    const Qt::TabFocusBehavior before = hints.tabFocusBehavior();
    QPushButton& button = *window.playback().playButton();
    ASSERT_TRUE(rig.focus(button));

    hints.setTabFocusBehavior(Qt::TabFocusAllControls);
    EXPECT_FALSE(playbackKey(window, Qt::Key_Space)) << "the button takes the space";
    EXPECT_FALSE(window.player().isPlaying());

    // With Tab stopping at text controls only, the same focused button no longer keeps the Space,
    // and the playback controls take it.
    hints.setTabFocusBehavior(Qt::TabFocusTextControls);
    EXPECT_TRUE(playbackKey(window, Qt::Key_Space));
    EXPECT_TRUE(window.player().isPlaying()) << "the space plays";
    EXPECT_FALSE(playbackKey(window, Qt::Key_Space, Qt::MetaModifier)) << "Super+Space is not a playback key";
    hints.setTabFocusBehavior(before);
}

}  // namespace ReviewKeysTests
}  // namespace auren
