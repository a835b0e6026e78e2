/*
 * These tests check which keys and clicks a KeyTableView gives to its closures and which it leaves
 * to the table's ordinary handling. A subclass and the fixture's closures write into one shared
 * list of calls, so the order of the entries shows the path an event took. A long table of cases
 * sends single key events, and the tests after it check what happens to the current cell and the
 * selection. Each case builds its own fixture, so no selection or call carries over.
 */
#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QTest>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace KeyTableViewTests {

// A table that notes each key its own handling gets, then handles it.
class NotingTable : public KeyTableView {
public:
    // The pointer stays null until the fixture sets it, and a key handled before that is simply
    // not noted. The list belongs to the fixture.
    std::vector<std::string>* calls = nullptr;

protected:
    void passKeyToTable(QKeyEvent* event) override {
        if (calls != nullptr) calls->push_back("table");
        // The key still goes to the base class after being noted. Without this call the arrow keys
        // would no longer move the current cell.
        KeyTableView::passKeyToTable(event);
    }
};

// Three rows of two cells, row 0 selected when asked, every closure set
// (noting its call) when asked, onSpace and onArrow answering `answer`.
struct TableFixture {
    // The application must exist before the table, which is a widget, is constructed. The model is
    // declared before the table, so it is still alive when the table is destroyed.
    bool applicationMade = (apptests::testApplication(), true);
    QStandardItemModel model{3, 2};
    NotingTable table;
    std::vector<std::string> calls;

    TableFixture(bool selected, bool closures, bool answer) {
        apptests::testApplication();
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 2; ++column) {
                // The model takes ownership of the items, so they are not deleted here.
                model.setItem(row, column, new QStandardItem(QString("r%1c%2").arg(row).arg(column)));
            }
        }
        table.setModel(&model);
        table.calls = &calls;
        table.resize(300, 200);
        table.setCurrentIndex(model.index(0, 0));
        // Clearing the selection leaves the current cell at row 0. The cases without a selection
        // therefore test the selection itself, not a missing current cell.
        if (!selected) table.selectionModel()->clearSelection();
        if (closures) {
            table.onReturn = [this] { calls.push_back("return"); };
            table.onDelete = [this] { calls.push_back("delete"); };
            table.onRename = [this] { calls.push_back("rename"); };
            // onSpace and onArrow return whether they took the key. On false the table handles it
            // as well, which shows as a second entry, "table". The other closures return nothing
            // and so always take their key.
            table.onSpace = [this, answer] {
                calls.push_back("space");
                return answer;
            };
            table.onArrow = [this, answer](bool right) {
                calls.push_back(right ? "arrow:right" : "arrow:left");
                return answer;
            };
            table.onMouseDown = [this] { calls.push_back("mouseDown"); };
        }
    }
};

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool selected;
    bool closures;
    bool answer;
    // The expected entries in their order: {"space", "table"} means that the closure was asked
    // first and the table got the key afterwards.
    std::vector<std::string> calls;
};

// The text a key types, as the window system gives it: a letter or a space
// without Ctrl or Alt, nothing otherwise.
QString typedText(const KeyCase& keyCase) {
    if (keyCase.modifiers & (Qt::ControlModifier | Qt::AltModifier)) return {};
    if (keyCase.key == Qt::Key_Space) return QStringLiteral(" ");
    if (keyCase.key >= Qt::Key_A && keyCase.key <= Qt::Key_Z) {
        // Qt numbers the letter keys in alphabetical order, so the distance from Key_A gives the
        // letter: Key_R is 17 after it, and 'a' + 17 is 'r', or "R" with Shift.
        const QChar letter(static_cast<char16_t>(u'a' + (keyCase.key - Qt::Key_A)));
        return keyCase.modifiers & Qt::ShiftModifier ? QString(letter.toUpper()) : QString(letter);
    }
    return {};
}

// A closure is reached when a row is selected, the closure is set and the modifiers fit. Ctrl+R
// renames, while R alone and Ctrl+Shift+R go to the table. Ctrl+Backspace deletes but Ctrl+Delete
// does not, and the keypad modifier does not keep Enter from counting as Return. If any of the
// three conditions is missing, the table gets the key.
TEST(KeyTableView, EachKeyReachesItsClosureOrTheTablesOwnHandling) {
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const std::vector<KeyCase> cases{
        {"Return", Qt::Key_Return, none, true, true, true, {"return"}},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, true, true, true, {"return"}},
        {"Backspace", Qt::Key_Backspace, none, true, true, true, {"delete"}},
        {"Delete", Qt::Key_Delete, none, true, true, true, {"delete"}},
        {"Space handled", Qt::Key_Space, none, true, true, true, {"space"}},
        {"Space answered false", Qt::Key_Space, none, true, true, false, {"space", "table"}},
        {"Left handled", Qt::Key_Left, none, true, true, true, {"arrow:left"}},
        {"Right handled", Qt::Key_Right, none, true, true, true, {"arrow:right"}},
        {"Left answered false", Qt::Key_Left, none, true, true, false, {"arrow:left", "table"}},
        {"Right answered false", Qt::Key_Right, none, true, true, false, {"arrow:right", "table"}},
        {"Ctrl+R", Qt::Key_R, ctrl, true, true, true, {"rename"}},
        {"Ctrl+Backspace", Qt::Key_Backspace, ctrl, true, true, true, {"delete"}},
        {"R alone", Qt::Key_R, none, true, true, true, {"table"}},
        {"Ctrl+Shift+R", Qt::Key_R, ctrl | Qt::ShiftModifier, true, true, true, {"table"}},
        {"Ctrl+Delete", Qt::Key_Delete, ctrl, true, true, true, {"table"}},
        {"Ctrl+Return", Qt::Key_Return, ctrl, true, true, true, {"table"}},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, true, true, true, {"table"}},
        {"Alt+Right", Qt::Key_Right, Qt::AltModifier, true, true, true, {"table"}},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, true, true, true, {"table"}},
        {"Down", Qt::Key_Down, none, true, true, true, {"table"}},
        {"a letter", Qt::Key_A, none, true, true, true, {"table"}},
        {"Return without a selection", Qt::Key_Return, none, false, true, true, {"table"}},
        {"Backspace without a selection", Qt::Key_Backspace, none, false, true, true, {"table"}},
        {"Space without a selection", Qt::Key_Space, none, false, true, true, {"table"}},
        {"Right without a selection", Qt::Key_Right, none, false, true, true, {"table"}},
        {"Ctrl+R without a selection", Qt::Key_R, ctrl, false, true, true, {"table"}},
        {"Return with no closure", Qt::Key_Return, none, true, false, true, {"table"}},
        {"Delete with no closure", Qt::Key_Delete, none, true, false, true, {"table"}},
        {"Space with no closure", Qt::Key_Space, none, true, false, true, {"table"}},
        {"Left with no closure", Qt::Key_Left, none, true, false, true, {"table"}},
        {"Ctrl+R with no closure", Qt::Key_R, ctrl, true, false, true, {"table"}},
        {"Ctrl+Backspace with no closure", Qt::Key_Backspace, ctrl, true, false, true, {"table"}},
    };
    for (const KeyCase& keyCase : cases) {
        SCOPED_TRACE(keyCase.name);
        TableFixture fixture(keyCase.selected, keyCase.closures, keyCase.answer);
        // The key alone, as the window system sends it with the modifiers
        // held (QTest would press the modifier keys first).
        QKeyEvent press(QEvent::KeyPress, keyCase.key, keyCase.modifiers, typedText(keyCase));
        // sendEvent delivers the event before it returns, so the list is complete at the next line
        // without an event loop.
        QApplication::sendEvent(&fixture.table, &press);
        EXPECT_EQ(fixture.calls, keyCase.calls);
    }
}

TEST(KeyTableView, AKeyTheClosuresLeaveIsHandledByTheTableItself) {
    // Right answered false moves the current cell as any table does; answered
    // true, the closure took it and the cell stays.
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "answered true" : "answered false");
        TableFixture fixture(true, true, answer);
        fixture.table.show();
        // The fixture starts in column 0, so an untouched cell stays at 0 and the table's own move
        // leads to column 1.
        QTest::keyPress(&fixture.table, Qt::Key_Right);
        EXPECT_EQ(fixture.table.currentIndex().column(), answer ? 0 : 1);
    }
    // Down belongs to the table: the selection moves to the next row.
    TableFixture fixture(true, true, true);
    fixture.table.show();
    QTest::keyPress(&fixture.table, Qt::Key_Down);
    EXPECT_EQ(fixture.table.currentIndex().row(), 1);
    // Both cells of the row must be selected, not just the one that became current.
    EXPECT_TRUE(fixture.table.selectionModel()->isRowSelected(1, {}));
}

TEST(KeyTableView, MouseDownCallsItsClosureBeforeTheTableSelects) {
    TableFixture fixture(true, true, true);
    fixture.table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fixture.table));
    int selectedAtMouseDown = -1;
    // This replaces the fixture's closure with one that also reads the current row at the moment
    // of the call.
    fixture.table.onMouseDown = [&] {
        fixture.calls.push_back("mouseDown");
        selectedAtMouseDown = fixture.table.currentIndex().row();
    };
    const QRect cell = fixture.table.visualRect(fixture.model.index(2, 0));
    // An item view gets its mouse events through the viewport, and visualRect() is given in the
    // viewport's coordinates, so the two belong together.
    QTest::mouseClick(fixture.table.viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(fixture.calls, (std::vector<std::string>{"mouseDown"}));
    // Row 0 was still current when the closure ran, and row 2 is current after the click. A
    // closure called after the selection would have seen 2.
    EXPECT_EQ(selectedAtMouseDown, 0);
    EXPECT_EQ(fixture.table.currentIndex().row(), 2);

    // Without the closure the click only selects.
    TableFixture plain(true, false, true);
    plain.table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain.table));
    QTest::mouseClick(plain.table.viewport(), Qt::LeftButton, {},
                      plain.table.visualRect(plain.model.index(1, 1)).center());
    EXPECT_EQ(plain.table.currentIndex().row(), 1);
    EXPECT_TRUE(plain.calls.empty());
}

}  // namespace KeyTableViewTests
}  // namespace auren
