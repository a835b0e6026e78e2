/*
 * Drives a launched app delegate through its menu bar, its shortcuts and the Escape key, and
 * checks how the main window and its text field answer. Each test builds a KeyboardFixture, which
 * installs its hooks, launches the delegate and waits for the History window to become active. The
 * menu tests read the bar's actions, usually after openMenus has made the items refresh, or ask
 * the router directly when no window is left. The Escape tests send the key to a chosen widget and
 * look at whether the window is still visible. Effects that come later are awaited with runUntil,
 * or drained with runUntilIdle before a check that nothing happened.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "AurenApp/Delegate/AppMenus.hpp"
#include "AurenApp/Keyboard/AppKeyboard.hpp"
#include "AurenApp/Keyboard/WindowMenuBar.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"

namespace auren {
namespace AppKeyboardTests {

using apptests::DelegateSettingsHarness;

// An item as the menu shows it: its title and shortcut ("-" for a
// separator).
struct ShownItem {
    std::string title;
    std::string shortcut;
    // Lets whole menus be compared as vectors, so a missing, extra or reordered item fails the
    // comparison as much as a wrong title does.
    bool operator==(const ShownItem&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ShownItem. A failed comparison then prints "Undo" Ctrl+Z instead of raw bytes.
void PrintTo(const ShownItem& item, std::ostream* out) { *out << '"' << item.title << "\" " << item.shortcut; }

// Reads the actions in the order the bar holds them. QKeySequence::toString() gives the portable
// form by default, so the expected strings do not depend on the platform's key names or the
// language; an action without a shortcut gives an empty string.
std::vector<ShownItem> shownItems(const WindowMenuBar& bar, const std::string& menu) {
    std::vector<ShownItem> shown;
    for (const QAction* action : bar.items(menu)) {
        // A separator keeps its place in the result, so the grouping of the items is compared too.
        if (action->isSeparator()) {
            shown.push_back({"-", ""});
        } else {
            shown.push_back({action->text().toStdString(), action->shortcut().toString().toStdString()});
        }
    }
    return shown;
}

// A menu bar holds one action for each top-level menu, and the menu's title is that action's text.
std::vector<std::string> menuTitles(const WindowMenuBar& bar) {
    std::vector<std::string> titles;
    for (const QAction* top : bar.actions()) titles.push_back(top->text().toStdString());
    return titles;
}

// Opens every menu of the bar as the user would, so that each asks how its
// items show.
void openMenus(const WindowMenuBar& bar) {
    for (const QAction* top : bar.actions()) {
        // Emitting the signal by hand runs what is connected to it without popping the menu up. A
        // real pop-up would take the keyboard away from the field or window under test.
        if (top->menu() != nullptr) Q_EMIT top->menu()->aboutToShow();
    }
}

// A launched delegate with its menu bar, its main window on History (a pane
// with one text field) and active, and a dictation that runs while
// `dictating` is set.
struct KeyboardFixture {
    // Declared first, so it is constructed before the other members and destroyed after them.
    DelegateSettingsHarness harness;
    // Shared with the hook given to the harness, which keeps its own copy of the pointer. Tests
    // flip the value behind it and the running delegate sees the change at its next question.
    std::shared_ptr<bool> dictating = std::make_shared<bool>(false);
    // Null until the delegate asks for the History pane; the hook in the constructor fills it in,
    // along with escapeButton.
    QLineEdit* field = nullptr;
    // A button bound to Escape, hidden until a test shows it.
    QPushButton* escapeButton = nullptr;
    // The click handler holds its own reference to the counter, so the count stays valid for as
    // long as the connection exists.
    std::shared_ptr<int> escapeClicks = std::make_shared<int>(0);
    AurenAppDelegate* delegate = nullptr;
    QMainWindow* window = nullptr;

    // The hooks must be in place before launch(), so that the delegate has them from its start.
    // The pane hook captures this and writes into the fixture's members, so a fixture must not be
    // copied or moved.
    explicit KeyboardFixture(const std::string& name) : harness(name) {
        harness.hooks.settings.makeSectionPane = [this](MainSection section) -> QWidget* {
            // The hook supplies a pane for History alone; for the other sections it answers null.
            if (section != MainSection::history) return nullptr;
            auto* pane = new QWidget;
            auto* column = new QVBoxLayout(pane);
            field = new QLineEdit(pane);
            field->setObjectName(QStringLiteral("field"));
            column->addWidget(field);
            escapeButton = new QPushButton(QStringLiteral("Stop"), pane);
            escapeButton->setShortcut(QKeySequence(Qt::Key_Escape));
            // Qt does not match a shortcut whose widget is hidden, so Escape is left to the window
            // while the button is out of sight.
            escapeButton->hide();
            QObject::connect(escapeButton, &QPushButton::clicked, [clicks = escapeClicks] { ++*clicks; });
            column->addWidget(escapeButton);
            column->addStretch();
            return pane;
        };
        harness.hooks.dictation.fixPipelineBusy = [dictating = dictating] { return *dictating; };
        delegate = &harness.launch();
        showWindow();
    }

    // The main window on History, active, its focus in the sidebar.
    void showWindow() {
        // Called again by tests whose window was closed, which is why the window pointer is
        // fetched anew each time.
        delegate->mainWindowSide().showMainSection(MainSections::tag(MainSection::history));
        window = delegate->mainWindow()->window();
        // Keyboard focus only means something in an active window, so this wait comes before the
        // focus is moved.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        // Moves the focus off the text field. With the field focused, the Edit items would be
        // enabled and Escape would belong to the field, so tests that want either state set the
        // focus themselves.
        delegate->mainWindow()->sectionList()->setFocus();
        EXPECT_TRUE(harness.runUntil([this] { return QApplication::focusWidget() != field; }));
    }

    // Looked up by window at each call. item() dereferences the result, so the bar must exist
    // before an item is asked for.
    WindowMenuBar* bar() const { return delegate->menus().keyboard().menuBar(*window); }
    // The tag tells apart items that share a command: showMainSection with tag 0 is History, with
    // tag 5 Tidy Up.
    QAction* item(MenuCommand command, int tag = 0) const { return bar()->item(command, tag); }
};

// ---- The menus ----

TEST(AppKeyboardMenus, EachWindowsBarHoldsTheItemsWithTheirShortcuts) {
    KeyboardFixture fixture("keyboard-items");
    ASSERT_NE(fixture.bar(), nullptr);
    // The bar the keyboard knows for the window has to be the one the window shows, not a second
    // one beside it.
    EXPECT_EQ(fixture.window->menuBar(), fixture.bar());
    const WindowMenuBar& bar = *fixture.bar();
    EXPECT_EQ(menuTitles(bar), (std::vector<std::string>{"Murmel", "Edit", "View", "Go", "Window"}));
    // Without an update framework: no "Check for Updates…".
    EXPECT_EQ(shownItems(bar, "Murmel"), (std::vector<ShownItem>{{"About Murmel", ""},
                                                                 {"-", ""},
                                                                 {"Settings\u2026", "Ctrl+,"},
                                                                 {"-", ""},
                                                                 {"Quit Murmel", "Ctrl+Q"}}));
    EXPECT_EQ(shownItems(bar, "Edit"), (std::vector<ShownItem>{{"Undo", "Ctrl+Z"},
                                                               {"Redo", "Ctrl+Shift+Z"},
                                                               {"-", ""},
                                                               {"Cut", "Ctrl+X"},
                                                               {"Copy", "Ctrl+C"},
                                                               {"Paste", "Ctrl+V"},
                                                               {"Select All", "Ctrl+A"},
                                                               {"-", ""},
                                                               {"Find\u2026", "Ctrl+F"},
                                                               {"-", ""},
                                                               {"Restore Deleted Words\u2026", ""}}));
    // The titles of toggles name what a click would do, so a shown sidebar gives "Hide Sidebar".
    EXPECT_EQ(shownItems(bar, "View"), (std::vector<ShownItem>{{"Hide Sidebar", "Ctrl+Shift+S"},
                                                               {"-", ""},
                                                               {"Hide Speakers", "Ctrl+Alt+S"},
                                                               {"Show Short Interjections", ""}}));
    // The shortcut's digit is the section's tag plus one: History has tag 0 and Ctrl+1, Tidy Up
    // tag 5 and Ctrl+6.
    EXPECT_EQ(shownItems(bar, "Go"), (std::vector<ShownItem>{{"History", "Ctrl+1"},
                                                             {"Corrections", "Ctrl+2"},
                                                             {"Meetings", "Ctrl+3"},
                                                             {"People", "Ctrl+4"},
                                                             {"Reading", "Ctrl+5"},
                                                             {"Tidy Up", "Ctrl+6"}}));
    EXPECT_EQ(shownItems(bar, "Window"), (std::vector<ShownItem>{
                                             {"Close", "Ctrl+W"}, {"Minimize", "Ctrl+M"}, {"-", ""}, {"Murmel", "Ctrl+0"}}));
    // Opened, the Window menu ends with the app's windows, the active one
    // checked.
    openMenus(bar);
    // Fetched after openMenus, since the window entries are appended on opening. The four items
    // compared above take indexes 0 to 3, the new separator 4 and the single open window 5, six in
    // all.
    const std::vector<QAction*> windowItems = bar.items("Window");
    ASSERT_EQ(windowItems.size(), 6u);
    EXPECT_TRUE(windowItems[4]->isSeparator());
    EXPECT_EQ(windowItems[5]->text(), QStringLiteral("Murmel"));
    EXPECT_TRUE(windowItems[5]->isChecked());
}

TEST(AppKeyboardMenus, ItemsAreEnabledByWhatTheKeyWindowHolds) {
    // One item and whether it should be enabled in three states: mainKey with the focus in the
    // sidebar, editing with typed and selected text in the field, noWindow with the main window
    // closed.
    struct Case {
        const char* title;
        MenuCommand command;
        int tag;
        bool mainKey;
        bool editing;
        bool noWindow;
    };
    // Redo is off even while editing, because the text was typed and nothing has been undone.
    // Close and Minimize need a window to act on, while Find, the sections and Settings stay on
    // without one.
    const Case cases[] = {
        {"About Murmel", MenuCommand::showAbout, 0, true, true, true},
        {"Settings…", MenuCommand::showSettings, 0, true, true, true},
        {"Quit Murmel", MenuCommand::terminate, 0, true, true, true},
        {"Undo", MenuCommand::undo, 0, false, true, false},
        {"Redo", MenuCommand::redo, 0, false, false, false},
        {"Cut", MenuCommand::cut, 0, false, true, false},
        {"Copy", MenuCommand::copy, 0, false, true, false},
        {"Paste", MenuCommand::paste, 0, false, true, false},
        {"Select All", MenuCommand::selectAll, 0, false, true, false},
        {"Find…", MenuCommand::focusSearch, 0, true, true, true},
        // No meeting review in the main window: the review's items are off.
        {"Restore Deleted Words…", MenuCommand::restoreDeletedWords, 0, false, false, false},
        {"Hide Sidebar", MenuCommand::toggleSidebar, 0, true, true, false},
        {"Hide Speakers", MenuCommand::toggleSpeakers, 0, false, false, false},
        {"Show Short Interjections", MenuCommand::toggleShortInterjections, 0, false, false, false},
        {"History", MenuCommand::showMainSection, 0, true, true, true},
        {"Tidy Up", MenuCommand::showMainSection, 5, true, true, true},
        {"Close", MenuCommand::performClose, 0, true, true, false},
        {"Minimize", MenuCommand::performMiniaturize, 0, true, true, false},
        {"Murmel", MenuCommand::showMainWindow, 0, true, true, true},
    };
    KeyboardFixture fixture("keyboard-enabled");
    ASSERT_NE(fixture.bar(), nullptr);
    // Gives Paste something to insert, so that a disabled Paste in the first pass comes from the
    // missing text field and not from an empty clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
    openMenus(*fixture.bar());
    for (const Case& item : cases) {
        // Fatal, because the next line dereferences the item; the later passes rely on this check.
        ASSERT_NE(fixture.item(item.command, item.tag), nullptr) << item.title;
        EXPECT_EQ(fixture.item(item.command, item.tag)->isEnabled(), item.mainKey) << item.title << ", main window";
    }

    // A text field with typed text, all of it selected.
    fixture.field->setFocus();
    ASSERT_TRUE(fixture.harness.runUntil([&] { return QApplication::focusWidget() == fixture.field; }));
    // Typed key by key because QLineEdit::setText clears the undo history, and the editing column
    // expects Undo to be on.
    QTest::keyClicks(fixture.field, QStringLiteral("hello"));
    // Cut and Copy need a selection to be enabled.
    fixture.field->selectAll();
    // The focus and the selection have changed since the menus last opened, so the items must be
    // asked again.
    openMenus(*fixture.bar());
    for (const Case& item : cases) {
        EXPECT_EQ(fixture.item(item.command, item.tag)->isEnabled(), item.editing) << item.title << ", editing";
    }

    // No window: the main window closed, nothing is key.
    fixture.window->close();
    // Hiding the window and losing the active window are two steps that need not come together, so
    // both are awaited.
    ASSERT_TRUE(fixture.harness.runUntil(
        [&] { return !fixture.window->isVisible() && QApplication::activeWindow() == nullptr; }));
    // The bar went away with its window, so the enabled states are asked of the router instead of
    // the menu actions.
    MenuRouter& router = fixture.delegate->menus().keyboard().router();
    for (const Case& item : cases) {
        EXPECT_EQ(router.validate(item.command, item.tag).enabled, item.noWindow) << item.title << ", no window";
    }
}

// The steps build on each other: the selection is what Cut takes, the cut text is what Paste
// returns, and the paste is what Undo takes back.
TEST(AppKeyboardMenus, TheEditItemsActOnTheFocusedField) {
    KeyboardFixture fixture("keyboard-edit");
    fixture.field->setFocus();
    ASSERT_TRUE(fixture.harness.runUntil([&] { return QApplication::focusWidget() == fixture.field; }));
    // setText clears the undo history, so the edits that follow are the only ones that can be
    // undone.
    fixture.field->setText(QStringLiteral("two words"));
    // Done once the field has both focus and text, so the items are refreshed against it.
    openMenus(*fixture.bar());
    fixture.item(MenuCommand::selectAll)->trigger();
    EXPECT_EQ(fixture.field->selectedText(), QStringLiteral("two words"));
    fixture.item(MenuCommand::cut)->trigger();
    EXPECT_TRUE(fixture.field->text().isEmpty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("two words"));
    fixture.item(MenuCommand::paste)->trigger();
    EXPECT_EQ(fixture.field->text(), QStringLiteral("two words"));
    // Undo reverts only the last edit, the paste, and so leaves the empty text that Cut had
    // produced.
    fixture.item(MenuCommand::undo)->trigger();
    EXPECT_TRUE(fixture.field->text().isEmpty());
}

TEST(AppKeyboardMenus, TheShortcutsOpenTheSectionsAndWorkTheWindow) {
    KeyboardFixture fixture("keyboard-shortcuts");
    const MainSection expected[] = {MainSection::history, MainSection::corrections, MainSection::meetings,
                                    MainSection::people,  MainSection::reading,     MainSection::tidy};
    // Counts down from Ctrl+6 to Ctrl+1 because the window starts on History: going upwards, the
    // first key would pass even if it did nothing. Index 5 sends Key_6 and expects tidy; the loop
    // ends back on History.
    for (int index = 5; index >= 0; --index) {
        QTest::keyClick(fixture.window, static_cast<Qt::Key>(Qt::Key_1 + index), Qt::ControlModifier);
        // Lets work posted to the main executor finish before the section is read.
        fixture.harness.main->runUntilIdle();
        EXPECT_EQ(fixture.delegate->mainWindow()->current(), expected[index]) << "Ctrl+" << index + 1;
    }
    // Settings opens as a section of the main window, so current() reports it like the others.
    QTest::keyClick(fixture.window, Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(fixture.delegate->mainWindow()->current(), MainSection::settings);

    // The sidebar, its item retitled as it goes.
    MainWindowController& controller = *fixture.delegate->mainWindow();
    QTest::keyClick(fixture.window, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(controller.sidebarCollapsed());
    openMenus(*fixture.bar());
    EXPECT_EQ(fixture.item(MenuCommand::toggleSidebar)->text(), QStringLiteral("Show Sidebar"));
    fixture.item(MenuCommand::toggleSidebar)->trigger();
    EXPECT_FALSE(controller.sidebarCollapsed());
    // Read without opening the menus again, so the trigger itself has to bring the title up to
    // date.
    EXPECT_EQ(fixture.item(MenuCommand::toggleSidebar)->text(), QStringLiteral("Hide Sidebar"));

    // Close, then Murmel from the tray's way back (Ctrl+0 needs a window).
    QTest::keyClick(fixture.window, Qt::Key_W, Qt::ControlModifier);
    ASSERT_TRUE(fixture.harness.runUntil([&] { return !fixture.window->isVisible(); }));
    fixture.delegate->menus().keyboard().router().perform(MenuCommand::showMainWindow, 0);
    // Closing only hid the window: the same object is shown again, so fixture.window and
    // controller stay valid.
    ASSERT_TRUE(fixture.harness.runUntil([&] { return fixture.window->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowActive(fixture.window));
    // The last section other than Settings.
    EXPECT_EQ(controller.current(), MainSection::settings);
    // Leaves Settings first, so that Ctrl+0 is seen to keep the section that was showing and not
    // to pick one.
    QTest::keyClick(fixture.window, Qt::Key_1, Qt::ControlModifier);
    QTest::keyClick(fixture.window, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(controller.current(), MainSection::history);
}

// ---- Escape ----

TEST(AppKeyboardEscape, ABareEscapeClosesTheKeyWindowUnlessSomethingElseHasIt) {
    // A key press with its modifiers and surroundings, and whether the window should close on it.
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool inField;
        bool dictating;
        bool closes;
    };
    // The keypad modifier says only where a key sits, so that press still counts as bare. Shift,
    // Control, Alt and Meta each make it another key combination, which leaves the window open.
    const Case cases[] = {
        {"bare", Qt::NoModifier, false, false, true},
        {"keypad", Qt::KeypadModifier, false, false, true},
        {"shift", Qt::ShiftModifier, false, false, false},
        {"control", Qt::ControlModifier, false, false, false},
        {"alt", Qt::AltModifier, false, false, false},
        {"meta", Qt::MetaModifier, false, false, false},
        {"editing a text field", Qt::NoModifier, true, false, false},
        {"dictating", Qt::NoModifier, false, true, false},
    };
    KeyboardFixture fixture("keyboard-escape");
    for (const Case& item : cases) {
        // The bare and keypad cases close the window, so the next case has to bring it back; after
        // the others it is still open.
        if (!fixture.window->isVisible()) fixture.showWindow();
        ASSERT_TRUE(fixture.window->isActiveWindow()) << item.name;
        *fixture.dictating = item.dictating;
        QWidget* target = fixture.delegate->mainWindow()->sectionList();
        if (item.inField) {
            fixture.field->setFocus();
            // Escape is left to the field only if it really has the focus, so the key is not sent
            // before that.
            ASSERT_TRUE(fixture.harness.runUntil([&] { return QApplication::focusWidget() == fixture.field; }));
            target = fixture.field;
        }
        QTest::keyClick(target, Qt::Key_Escape, item.modifiers);
        // Most cases expect nothing to happen. Draining the queue gives a posted close the chance
        // to run, so that an unwanted one is noticed.
        fixture.harness.main->runUntilIdle();
        EXPECT_EQ(!fixture.window->isVisible(), item.closes) << item.name;
        *fixture.dictating = false;
    }
}

// A visible button's shortcut comes before the window's own use of Escape. The second half repeats
// the key with the button hidden to show that the button alone made the difference.
TEST(AppKeyboardEscape, AButtonBoundToEscapeTakesItAndTheWindowStays) {
    KeyboardFixture fixture("keyboard-escape-button");
    fixture.escapeButton->show();
    // Sent to the sidebar and not to the button: the shortcut applies throughout the window,
    // wherever the focus is.
    QTest::keyClick(fixture.delegate->mainWindow()->sectionList(), Qt::Key_Escape);
    // A shortcut's click shows itself pressed for a moment first.
    EXPECT_TRUE(fixture.harness.runUntil([&] { return *fixture.escapeClicks == 1; }));
    EXPECT_TRUE(fixture.window->isVisible());
    // Hidden, it takes nothing: the window closes.
    fixture.escapeButton->hide();
    QTest::keyClick(fixture.delegate->mainWindow()->sectionList(), Qt::Key_Escape);
    EXPECT_TRUE(fixture.harness.runUntil([&] { return !fixture.window->isVisible(); }));
    // Still one click, so the second Escape went to the window and not to the hidden button.
    EXPECT_EQ(*fixture.escapeClicks, 1);
}

TEST(AppKeyboardEscape, ASheetTakesEscapeItselfAndTheWindowStays) {
    KeyboardFixture fixture("keyboard-sheet");
    auto* sheet = new QDialog(fixture.window);
    // Window modality blocks the parent window while the sheet is open.
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
    // QDialog rejects itself on Escape, which hides it without deleting it. That is why it can
    // still be asked for its visibility and is deleted by hand at the end.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(fixture.harness.runUntil([&] { return !sheet->isVisible(); }));
    EXPECT_TRUE(fixture.window->isVisible());
    delete sheet;
}

// A pop-up open over the window (a menu, a combo box's list) takes Escape:
// it closes, and the window stays with its focus where it was.
TEST(AppKeyboardEscape, APopUpTakesEscapeAndTheWindowStays) {
    KeyboardFixture fixture("keyboard-popup");
    // Added to a window that is already showing, so it stays hidden until show() is called on it.
    auto* combo = new QComboBox(fixture.window);
    combo->addItems({QStringLiteral("English"), QStringLiteral("French")});
    combo->show();
    // On the stack with the window as its parent. It is declared after the fixture and so
    // destroyed first, which takes it off the parent's list of children before the window goes.
    QMenu menu(fixture.window);
    menu.addAction(QStringLiteral("Open Murmel"));
    // open pops the widget up and shown tells whether it is still there. For the combo box that is
    // the window around its list, since the box itself stays visible throughout.
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<bool()> shown;
    };
    const std::vector<Case> cases{
        {"a menu", [&] { menu.popup(fixture.window->mapToGlobal(QPoint(20, 20))); }, [&] { return menu.isVisible(); }},
        {"a combo box's list", [&] { combo->showPopup(); },
         [&] { return combo->view() != nullptr && combo->view()->window()->isVisible(); }},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        if (!fixture.window->isVisible()) fixture.showWindow();
        item.open();
        // Fatal, because the next line sends the key to this widget and must not be given null.
        ASSERT_TRUE(fixture.harness.runUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
        // An open pop-up receives the keyboard input, so the key goes to it and not to the focused
        // widget beneath.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        EXPECT_TRUE(fixture.harness.runUntil([&] { return !item.shown(); }));
        // The window might close a moment after the pop-up, so pending work runs before it is
        // checked.
        fixture.harness.main->runUntilIdle();
        EXPECT_TRUE(fixture.window->isVisible());
    }
}

}  // namespace AppKeyboardTests
}  // namespace auren
