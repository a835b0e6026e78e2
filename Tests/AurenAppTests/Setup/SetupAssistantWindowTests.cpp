/*
 * Checks the setup assistant's window from outside: a test passes in a whole view state, finds the
 * widgets by object name, operates them and reads what the recorded closures received. The
 * recorder never answers with a new state, so a page changes only when the test calls update
 * again. That separates what a control sends from what the window draws. Tests about exposure,
 * keys or geometry show the window first; the others work on a window that was never shown.
 */
#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

#include <gtest/gtest.h>

#include "AurenApp/Setup/SetupAssistantWindow.hpp"
#include "Setup/SetupAssistantHarness.hpp"

namespace auren {
namespace SetupAssistantWindowTests {

using Action = SetupAssistantAction;
using Step = SetupAssistantStep;
using State = SetupAssistantViewState;
using apptests::setupAssistantState;

// Carries out the deletions asked for with deleteLater. No event loop runs between a test's
// statements, so without this call replaced widgets could still exist when a test checks that they
// are gone.
void dropOldPages() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The pop-up's entries as "<identifier>" per item and "-" per separator.
std::vector<std::string> entries(const QComboBox* popup) {
    std::vector<std::string> shown;
    for (int index = 0; index < popup->count(); ++index) {
        const QVariant data = popup->itemData(index);
        // A separator carries no user data, so an invalid QVariant stands for it here. An ordinary
        // item added without data would also read as "-".
        shown.push_back(data.isValid() ? data.toString().toStdString() : "-");
    }
    return shown;
}

// Only enabled buttons are listed. On the basics page that is Continue Without rather than Next,
// since the default state has not asked for the microphone yet.
TEST(SetupAssistantWindow, EveryControlSendsItsActionOnce) {
    const struct {
        std::string name;
        State state;
        std::vector<Action> actions;
    } cases[] = {
        {"welcome", setupAssistantState(Step::welcome), {Action::skip, Action::start}},
        {"basics", setupAssistantState(Step::basics), {Action::back, Action::continueWithout, Action::microphone}},
        {"basics with the microphone refused",
         setupAssistantState(Step::basics, [](State& s) { s.facts.microphone = "denied"; }), {Action::microphone}},
        {"accessibility", setupAssistantState(Step::accessibility), {Action::accessibility, Action::continueWithout}},
        {"reopen",
         setupAssistantState(Step::reopen, [](State& s) { s.facts.inputMonitoringNeeded = true; }),
         {Action::systemAudio, Action::inputMonitoring, Action::next, Action::back}},
        {"finish", setupAssistantState(Step::finish), {Action::back, Action::finish}},
        {"the check after the reopen", setupAssistantState(Step::finish, [](State& s) { s.verify = true; }),
         {Action::openSetup, Action::done}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        apptests::ShownSetupAssistant shown;
        shown.assistant->update(c.state);
        for (const Action action : c.actions) {
            // The harness returns null both for no match and for several, so the check below also
            // proves that the page has just one button for this action.
            QPushButton* button = shown.button(action);
            ASSERT_NE(button, nullptr) << SetupAssistantActions::name(action);
            ASSERT_TRUE(button->isEnabled());
            // Emptied before each click, so the comparison with a one-element list fails on a
            // second sending as well as on a wrong action.
            shown.sent.clear();
            button->click();
            EXPECT_EQ(shown.sent.actions, std::vector<Action>{action}) << SetupAssistantActions::name(action);
            EXPECT_TRUE(shown.sent.languages.empty());
            EXPECT_EQ(shown.sent.closes, 0);
        }
    }
}

TEST(SetupAssistantWindow, TheMeetingsBoxAndTheDisabledNextSendWhatThePageSays) {
    apptests::ShownSetupAssistant shown;
    shown.assistant->update(setupAssistantState(Step::basics));
    auto* meetings = shown.window()->findChild<QCheckBox*>(SetupAssistantWindow::meetingsName);
    ASSERT_NE(meetings, nullptr);
    EXPECT_TRUE(meetings->isChecked());
    meetings->click();
    EXPECT_EQ(shown.sent.actions, std::vector<Action>{Action::toggleMeetings});
    // The box keeps showing the page's state until a page with the flag
    // flipped comes.
    EXPECT_TRUE(meetings->isChecked());
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) { s.flow.setUpMeetings = false; }));
    // Looked up again because a changed page is drawn with new widgets; the earlier pointer may no
    // longer name the box on show.
    meetings = shown.window()->findChild<QCheckBox*>(SetupAssistantWindow::meetingsName);
    ASSERT_NE(meetings, nullptr);
    EXPECT_FALSE(meetings->isChecked());

    // Next waits for the microphone: pressing it sends nothing.
    shown.sent.clear();
    QPushButton* next = shown.button(Action::next);
    ASSERT_NE(next, nullptr);
    EXPECT_FALSE(next->isEnabled());
    // A real mouse event is used here, where the other tests call click(). The check after it
    // covers language changes and closes too, not just actions.
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_TRUE(shown.sent.empty());
}

TEST(SetupAssistantWindow, ATagOutsideTheActionsSendsNothing) {
    apptests::ShownSetupAssistant shown;
    // The tags 15 and 16 pin the upper border: 15 still gives an action and 16 gives none. Giving
    // inputMonitoringSettings another tag would fail the test below.
    for (const int tag : {-1, 16, 99}) shown.assistant->buttonPressed(tag);
    EXPECT_TRUE(shown.sent.empty());
    shown.assistant->buttonPressed(15);
    EXPECT_EQ(shown.sent.actions, std::vector<Action>{Action::inputMonitoringSettings});
}

TEST(SetupAssistantWindow, AWindowWithoutItsClosuresIsRefused) {
    // No harness object is made here, and a QApplication must exist before any widget is
    // constructed.
    apptests::testApplication();
    // Just onClose is empty while the other two closures are set, so the exception can only come
    // from that one.
    EXPECT_THROW(SetupAssistantWindow(SetupAssistantWindow::Callbacks{
                     .perform = [](Action) {}, .onClose = {}, .onLanguageChange = [](const std::string&) {}}),
                 std::invalid_argument);
}

TEST(SetupAssistantWindow, DrawsThePageItIsGiven) {
    apptests::ShownSetupAssistant shown;
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) { s.facts.microphone = "denied"; }));
    EXPECT_EQ(shown.texts("title"), std::vector<std::string>{"Language and microphone"});
    // The second title is built from the state's language, which the harness sets to "English
    // (Canada)".
    EXPECT_EQ(shown.texts("rowTitle"), (std::vector<std::string>{"Microphone", "Speech model: English (Canada)"}));
    EXPECT_EQ(shown.texts("note"),
              std::vector<std::string>{"Continue Without skips the microphone: dictation then cannot hear you."});
    EXPECT_TRUE(shown.texts("footer").empty());
    std::vector<std::string> marks;
    for (const QLabel* mark : shown.window()->findChildren<QLabel*>(QStringLiteral("mark"))) {
        marks.push_back(mark->accessibleName().toStdString());
        EXPECT_FALSE(mark->pixmap().isNull());
    }
    // One mark per row, in the rows' order: the refused microphone needs attention, and the speech
    // model counts as under way although it is only "supported".
    EXPECT_EQ(marks, (std::vector<std::string>{"Needs attention", "Under way"}));
    QPushButton* microphone = shown.button(Action::microphone);
    ASSERT_NE(microphone, nullptr);
    EXPECT_EQ(microphone->text().toStdString(), "Check Again");
    // The accessible name adds the row's title, since "Check Again" alone does not tell a screen
    // reader's user what is checked.
    EXPECT_EQ(microphone->accessibleName().toStdString(), "Check Again \u2014 Microphone");
    // The window was never shown, so isVisible() would be false for everything in it.
    // isVisibleTo() asks whether the pop-up would appear once the window does.
    EXPECT_TRUE(shown.assistant->languagePopup()->isVisibleTo(shown.window()));

    // The default button is the last trailing one on every page.
    const struct {
        State state;
        // Action and title are checked separately because they vary independently: next reads
        // "Next" or "Skip", and finish reads "Done" or "Reopen Murmel" once system audio was
        // requested.
        Action defaultAction;
        std::string title;
    } defaults[] = {
        {setupAssistantState(Step::welcome), Action::start, "Start"},
        {setupAssistantState(Step::basics), Action::next, "Next"},
        {setupAssistantState(Step::reopen), Action::next, "Skip"},
        {setupAssistantState(Step::finish), Action::finish, "Done"},
        {setupAssistantState(Step::finish, [](State& s) { s.flow.requestedSystemAudio = true; }), Action::finish,
         "Reopen Murmel"},
        {setupAssistantState(Step::finish, [](State& s) { s.verify = true; }), Action::done, "Done"},
    };
    for (const auto& c : defaults) {
        shown.assistant->update(c.state);
        // Collects every default button under the window, so a second one fails the test. Deferred
        // deletions are not run in this loop, so a replaced page must be out of the window's
        // children as soon as update returns.
        std::vector<std::string> defaultTitles;
        for (const QPushButton* button : shown.window()->findChildren<QPushButton*>()) {
            if (button->isDefault()) defaultTitles.push_back(button->text().toStdString());
        }
        EXPECT_EQ(defaultTitles, std::vector<std::string>{c.title});
        ASSERT_NE(shown.button(c.defaultAction), nullptr);
        EXPECT_TRUE(shown.button(c.defaultAction)->isDefault());
    }
    // Pages without the pop-up hide it.
    EXPECT_FALSE(shown.assistant->languagePopup()->isVisibleTo(shown.window()));
    // A permission row's button names its row.
    shown.assistant->update(setupAssistantState(Step::accessibility));
    ASSERT_NE(shown.button(Action::accessibility), nullptr);
    EXPECT_EQ(shown.button(Action::accessibility)->accessibleName().toStdString(), "Allow\u2026 \u2014 Accessibility");
    EXPECT_TRUE(shown.buttons(Action::accessibilitySettings).empty());
}

TEST(SetupAssistantWindow, AnEqualPageChangesNoWidgetAndAChangedOneIsDrawnAnew) {
    apptests::ShownSetupAssistant shown;
    shown.assistant->update(setupAssistantState(Step::basics));
    // A QPointer turns null when its object is deleted. That lets the test tell a kept widget from
    // a new one, and check the old one later without touching freed memory.
    const QPointer<QPushButton> without = shown.button(Action::continueWithout);
    const QPointer<QLabel> detail = shown.window()->findChild<QLabel*>(QStringLiteral("rowDetail"));
    ASSERT_TRUE(without && detail);
    // The focus is a second witness: a page drawn anew, even with the same content, would lose it.
    without->setFocus();
    ASSERT_EQ(shown.window()->focusWidget(), without.data());

    // Facts the page does not show, and a locale moved within the groups.
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) {
        s.facts.dictationEnabled = true;
        s.locale = "fr-CA";
        s.localeChangeable = false;
    }));
    // Had the page been replaced by mistake, its old widgets would be deleted here and the
    // comparisons below would fail.
    dropOldPages();
    EXPECT_EQ(shown.button(Action::continueWithout), without.data());
    EXPECT_EQ(shown.window()->findChild<QLabel*>(QStringLiteral("rowDetail")), detail.data());
    EXPECT_EQ(shown.window()->focusWidget(), without.data());
    // The pop-up still follows the state.
    EXPECT_EQ(shown.assistant->languagePopup()->currentData().toString().toStdString(), "fr-CA");
    EXPECT_FALSE(shown.assistant->languagePopup()->isEnabled());

    // With the microphone allowed, Next becomes enabled and Continue Without has no place on the
    // page, so the content really differs.
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) { s.facts.microphone = "authorized"; }));
    dropOldPages();
    EXPECT_TRUE(without.isNull());
    EXPECT_TRUE(detail.isNull());
    EXPECT_TRUE(shown.buttons(Action::continueWithout).empty());
    ASSERT_NE(shown.button(Action::next), nullptr);
    EXPECT_TRUE(shown.button(Action::next)->isEnabled());
    // This update also took the pop-up from fr-CA back to en-CA. A selection moved by the window
    // itself must not be reported as a language change.
    EXPECT_TRUE(shown.sent.empty());
}

TEST(SetupAssistantWindow, ThePopupListsTheLanguagesAndSendsOnlyTheUsersChoice) {
    apptests::ShownSetupAssistant shown;
    // Fetched before the first update and used to the end of the test, which holds only because
    // the pop-up belongs to the window and not to a page.
    QComboBox* popup = shown.assistant->languagePopup();
    // A stored locale the lists do not hold comes first, alone.
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) { s.locale = "de-CH"; }));
    EXPECT_EQ(entries(popup), (std::vector<std::string>{"de-CH", "-", "en-CA", "en-US", "-", "fr-CA", "fr-FR"}));
    EXPECT_EQ(popup->currentIndex(), 0);
    // Index 2, because the stored locale and its separator take 0 and 1. Entries show a readable
    // name while their data holds the identifier.
    EXPECT_EQ(popup->itemText(2).toStdString(), "English (Canada)");
    EXPECT_TRUE(shown.sent.empty());

    // The user's choice is sent once.
    shown.assistant->update(setupAssistantState(Step::basics));
    EXPECT_EQ(entries(popup), (std::vector<std::string>{"en-CA", "en-US", "-", "fr-CA", "fr-FR"}));
    EXPECT_EQ(popup->currentData().toString().toStdString(), "en-CA");
    EXPECT_TRUE(shown.sent.empty());
    // Down on the closed pop-up moves from en-CA at index 0 to en-US at index 1 and counts as the
    // user's choice.
    QTest::keyClick(popup, Qt::Key_Down);
    EXPECT_EQ(shown.sent.languages, std::vector<std::string>{"en-US"});
    EXPECT_TRUE(shown.sent.actions.empty());

    // A new state within the same groups moves the selection only: nothing
    // is sent and the menu is not rebuilt.
    shown.sent.clear();
    // Clearing a combo box removes rows from its model, so the spy notices a rebuild even if the
    // new list has the same entries.
    QSignalSpy removed(popup->model(), &QAbstractItemModel::rowsRemoved);
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) { s.locale = "fr-FR"; }));
    EXPECT_EQ(popup->currentData().toString().toStdString(), "fr-FR");
    EXPECT_EQ(removed.count(), 0);
    EXPECT_TRUE(shown.sent.empty());

    // The pop-up is the same across pages, and keeps its state while hidden.
    shown.assistant->update(setupAssistantState(Step::accessibility, [](State& s) { s.locale = "fr-FR"; }));
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) { s.locale = "fr-FR"; }));
    dropOldPages();
    EXPECT_EQ(shown.assistant->languagePopup(), popup);
    EXPECT_EQ(shown.window()->findChildren<QComboBox*>().size(), 1);
    EXPECT_TRUE(popup->isVisibleTo(shown.window()));
    EXPECT_EQ(popup->currentData().toString().toStdString(), "fr-FR");
    EXPECT_TRUE(shown.sent.empty());
}

TEST(SetupAssistantWindow, ClosingTellsTheOwnerOnceAndTheWindowServesAgain) {
    apptests::ShownSetupAssistant shown;
    shown.assistant->update(setupAssistantState(Step::welcome));
    shown.assistant->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window()));
    shown.assistant->close();
    EXPECT_EQ(shown.sent.closes, 1);
    EXPECT_FALSE(shown.window()->isVisible());
    // Closing a window that is already hidden must not reach the owner a second time.
    shown.assistant->close();
    EXPECT_EQ(shown.sent.closes, 1);
    // Closing is reported through onClose alone; it does not also send skip, the action of a
    // button on this page.
    EXPECT_TRUE(shown.sent.actions.empty());

    // Shown again, the same page is there; Escape closes it like the close
    // button.
    shown.assistant->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window()));
    ASSERT_NE(shown.button(Action::start), nullptr);
    QTest::keyClick(shown.window(), Qt::Key_Escape);
    EXPECT_EQ(shown.sent.closes, 2);
    EXPECT_TRUE(shown.sent.actions.empty());
}

TEST(SetupAssistantWindow, ReturnPressesThePagesDefaultButtonWhateverHasTheFocus) {
    apptests::ShownSetupAssistant shown;
    // The microphone must be allowed, because a disabled Next could not be pressed by Return.
    shown.assistant->update(setupAssistantState(Step::basics, [](State& s) { s.facts.microphone = "authorized"; }));
    shown.assistant->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window()));
    ASSERT_NE(shown.button(Action::back), nullptr);
    // In a QDialog a focused button with autoDefault takes over as the default one. With the focus
    // on Back, Return would then send back instead of next.
    shown.button(Action::back)->setFocus();
    QTest::keyClick(shown.button(Action::back), Qt::Key_Return);
    // Waits for the action instead of expecting it at once, so a press delivered through the event
    // loop passes too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.sent.actions.empty(); }));
    EXPECT_EQ(shown.sent.actions, std::vector<Action>{Action::next});
    shown.assistant->close();
}

TEST(SetupAssistantWindow, ThePageSizesTheWindowAndItsTopEdgeStays) {
    apptests::ShownSetupAssistant shown;
    shown.assistant->update(setupAssistantState(Step::welcome));
    shown.assistant->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window()));
    // geometry() leaves out the window's frame, so the size is that of the content area.
    const QRect first = shown.window()->geometry();
    EXPECT_EQ(first.width(), SetupAssistantWindow::contentWidth + 56);

    shown.assistant->update(setupAssistantState(Step::finish));
    const QRect taller = shown.window()->geometry();
    EXPECT_GT(taller.height(), first.height());
    // With left and top unchanged, the added height can only go downwards.
    EXPECT_EQ(taller.top(), first.top());
    EXPECT_EQ(taller.left(), first.left());

    // Shown again, it is not centred anew: centred at this height, its top
    // edge would be higher.
    shown.assistant->close();
    shown.assistant->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.window()));
    // Compares the whole rectangle, so neither position nor size may change between closing and
    // showing again.
    EXPECT_EQ(shown.window()->geometry(), taller);
    shown.assistant->close();
}

}  // namespace SetupAssistantWindowTests
}  // namespace auren
