/*
 * Drives a meeting row's name editor with key presses, clicks and focus changes, and checks which
 * callback runs and how often. Each test builds a RenameWindow, opens the editor with begin(),
 * then ends the rename by Return, Escape or leaving the field. Both callbacks append to the one
 * calls list, so comparing it shows the text, the order and the count at once. The window has to
 * be shown and active beforehand, because Qt gives key focus only inside an active window.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MeetingRowRenameTests {

// An active window with a table whose first row's name cell is a meeting
// row, and another field to click.
struct RenameWindow {
    RenameWindow() {
        table = new QTableView(&window);
        other = new QLineEdit(&window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(table);
        layout->addWidget(other);
        table->setModel(&model);
        table->setItemDelegate(new MeetingCellReuse(*table));
        // The line must be in the model before setIndexWidget() below: index(0, ...) of an empty
        // model is invalid, and Qt ignores a widget for an invalid index.
        model.reset({MeetingTableModel::Line{false, "Standup", "", "", "", "", {}, {}, {}, {}}});
        const MeetingGridColumn name{MeetingGridColumn::name};
        table->setColumnWidth(name.index(), 300);
        row = name.cell<MeetingRowView>(*table);
        MeetingRowView::Content content;
        content.title = "Standup";
        row->show(content);
        table->setIndexWidget(model.index(0, name.index()), row);
        window.setGeometry(200, 200, 600, 300);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The ASSERT at the end leaves only begin(), not the test that called it.
    void begin() {
        row->beginRenaming("Standup", "Meeting 10 June",
                           [this](const std::string& text) { calls.push_back("commit " + text); },
                           [this] { calls.emplace_back("cancel"); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return row->editor()->hasFocus(); }, 5000));
    }
    // Selecting first makes the keys replace the old name: "Planning" gives "Planning", not
    // "StandupPlanning". An empty text sends no key and leaves the old name in place.
    void type(const QString& text) {
        row->editor()->selectAll();
        QTest::keyClicks(row->editor(), text);
    }

    // Declared before window because members are built in this order and a QWidget needs the
    // QApplication to exist.
    QApplication& application = apptests::testApplication();
    QWidget window;
    MeetingTableModel model;
    QTableView* table = nullptr;
    QLineEdit* other = nullptr;
    MeetingRowView* row = nullptr;
    std::vector<std::string> calls;
};

TEST(MeetingRowRename, ReturnCommitsTheTypedTextOnceAndFocusGoesBackToTheList) {
    struct Case {
        QString typed;
        std::string call;
    };
    // The trailing space shows that the name is passed on untrimmed. The empty case presses
    // Backspace on the selected name.
    for (const auto& test : std::vector<Case>{{QStringLiteral("Weekly sync "), "commit Weekly sync "},
                                              {QString(), "commit "}}) {
        SCOPED_TRACE(test.call);
        RenameWindow renaming;
        renaming.begin();
        if (test.typed.isEmpty()) {
            QTest::keyClick(renaming.row->editor(), Qt::Key_Backspace);
        } else {
            renaming.type(test.typed);
        }
        QTest::keyClick(renaming.row->editor(), Qt::Key_Return);
        EXPECT_EQ(renaming.calls, (std::vector<std::string>{test.call})) << "the text as typed, also empty";
        EXPECT_FALSE(renaming.row->renaming());
        EXPECT_TRUE(renaming.table->hasFocus());
        EXPECT_FALSE(renaming.row->title()->isHidden());
        // The end of editing that follows calls nothing.
        Q_EMIT renaming.row->editor()->editingFinished();
        QTest::keyClick(renaming.row->editor(), Qt::Key_Return);
        EXPECT_EQ(renaming.calls.size(), 1U);
    }
}

// Escape moves the focus to the table, and losing focus otherwise commits, so the single "cancel"
// also shows that "Dropped" is not committed on the way out.
TEST(MeetingRowRename, EscapeCancelsOnce) {
    RenameWindow renaming;
    renaming.begin();
    renaming.type(QStringLiteral("Dropped"));
    QTest::keyClick(renaming.row->editor(), Qt::Key_Escape);
    EXPECT_EQ(renaming.calls, (std::vector<std::string>{"cancel"}));
    EXPECT_TRUE(renaming.table->hasFocus());
    Q_EMIT renaming.row->editor()->editingFinished();
    EXPECT_EQ(renaming.calls.size(), 1U);
}

TEST(MeetingRowRename, AClickElsewhereCommitsWhatWasTyped) {
    RenameWindow renaming;
    renaming.begin();
    renaming.type(QStringLiteral("Planning"));
    QTest::mouseClick(renaming.other, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !renaming.calls.empty(); }, 5000));
    EXPECT_EQ(renaming.calls, (std::vector<std::string>{"commit Planning"}));
    EXPECT_TRUE(renaming.other->hasFocus()) << "the click keeps its focus";

    // Unchanged text commits too when focus leaves.
    renaming.calls.clear();
    // The list was cleared first, or the wait below would end at once on the old entry. begin()
    // passes "Standup" again, so that is the unchanged text, not "Planning".
    renaming.begin();
    renaming.other->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !renaming.calls.empty(); }, 5000));
    EXPECT_EQ(renaming.calls, (std::vector<std::string>{"commit Standup"}));
}

}  // namespace MeetingRowRenameTests
}  // namespace auren
