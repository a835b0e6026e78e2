/*
 * Sends mouse events to a list of two meetings and checks which clicks select, rename or open one.
 * A test builds a ClickList, selects a row, clicks, and then moves the pane's timer with wait(),
 * so the double-click interval passes without real waiting. The pane's onBeginRename and onOpen
 * callbacks append meeting names to two vectors that the assertions read. The click helpers first
 * wait until the row's cell is laid out, because a click aimed at an unplaced cell would prove
 * nothing.
 */
#include "AurenApp/MainWindow/Meetings/MeetingListActions.hpp"

#include <QGuiApplication>
#include <QLineEdit>
#include <QStyleHints>
#include <QTest>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"

namespace auren {
namespace MeetingListClicksTests {

using apptests::MeetingsPaneFixture;
using apptests::paneHour;

const std::string idA = "00000000-0000-4000-8000-00000000000A";
const std::string idB = "00000000-0000-4000-8000-00000000000B";

// Two meetings in an active window with the list focused; the renames and
// openings asked for are recorded.
struct ClickList : MeetingsPaneFixture {
    // The meetings and callbacks are in place before the pane is shown. gtest's ASSERT_ macros
    // cannot be used in a constructor, so a step that fails here is reported and the test still
    // runs on.
    ClickList() {
        meeting(idA, "Alpha", 1 * paneHour);
        meeting(idB, "Bravo", 2 * paneHour);
        pane().onBeginRename = [this](const SessionSummary& meeting) { renamed.push_back(meeting.name); };
        pane().onOpen = [this](const SessionSummary& meeting) { opened.push_back(meeting.name); };
        showAndSettle();
        EXPECT_TRUE(apptests::listAtWidth(pane(), 600));
        // hasFocus() is true only in the active window, so the activation has to be waited for
        // before the focus.
        pane().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane()));
        table().setFocus();
        EXPECT_TRUE(QTest::qWaitFor([&] { return table().hasFocus(); }, 5000));
    }
    KeyTableView& table() { return *pane().views().table; }
    // Looks the view up afresh for each event, since a reload may put another one in the cell. The
    // id has to be listed.
    MeetingRowView& rowView(const std::string& id) {
        const QModelIndex index = table().model()->index(*pane().rowIndex(id), MeetingGridColumn::name);
        return *dynamic_cast<MeetingRowView*>(table().indexWidget(index));
    }
    // A point on the title's text, and one at the far end of the title line
    // where the badges go, in the row view.
    QPoint onTitle(const std::string& id) {
        MeetingRowView& row = rowView(id);
        // mouseClick() takes a point relative to the widget it is sent to, here the row view, so
        // the title's own point is mapped into the row.
        return row.title()->mapTo(&row, QPoint(3, row.title()->height() / 2));
    }
    QPoint besideTitle(const std::string& id) {
        MeetingRowView& row = rowView(id);
        // Same height as the title but 4 pixels from the right edge: in a row 300 wide, x is 296.
        return QPoint(row.width() - 4, onTitle(id).y());
    }
    // Waits until the row's cells sit where the table shows the row (a
    // reload places them on the next layout).
    void placed(const std::string& id) {
        const int row = *pane().rowIndex(id);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // The index is made again on every poll, since a QModelIndex is not meant to be
                // kept while the model may change.
                const QModelIndex index = table().model()->index(row, MeetingGridColumn::name);
                const QWidget* cell = table().indexWidget(index);
                // Both tops are in viewport coordinates, so they can be compared directly.
                return cell != nullptr && cell->geometry().top() == table().visualRect(index).top();
            },
            5000));
    }
    void click(const std::string& id, QPoint at) {
        // The caller worked out `at` before this wait. It is relative to the row view, so it still
        // holds if the cell moves down or up meanwhile.
        placed(id);
        QTest::mouseClick(&rowView(id), Qt::LeftButton, {}, at);
    }
    void doubleClick(const std::string& id, QPoint at) {
        placed(id);
        // What the display sends for one: press, release, the double click
        // (in place of the second press) and its release.
        QTest::mouseClick(&rowView(id), Qt::LeftButton, {}, at);
        QTest::mouseDClick(&rowView(id), Qt::LeftButton, {}, at);
        QTest::mouseRelease(&rowView(id), Qt::LeftButton, {}, at);
    }
    void clickWhen(const std::string& id) {
        placed(id);
        const QModelIndex index = table().model()->index(*pane().rowIndex(id), MeetingGridColumn::when);
        // visualRect() is in viewport coordinates, so the viewport receives the click, 10 pixels
        // inside the cell's top left corner.
        QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, table().visualRect(index).topLeft() + QPoint(10, 10));
    }
    // Lets time pass on the pane's timer and runs what falls due.
    void wait(std::chrono::milliseconds step) {
        // Work queued by a click runs first, so that a timer it starts counts from before the
        // step. The second run carries out what the step made due.
        main().runUntilIdle();
        timer().advance(step);
        main().runUntilIdle();
    }
    static std::chrono::milliseconds interval() {
        return std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    }

    std::vector<std::string> renamed;
    std::vector<std::string> opened;
};

TEST(MeetingListClicks, AClickOnTheSelectedTitleRenamesAfterTheDoubleClickInterval) {
    ClickList list;
    list.selectIDs({idB});
    list.click(idB, list.onTitle(idB));
    // With an interval of 400 ms this advances 399 ms, and the next wait adds the one that makes
    // the rename due.
    list.wait(list.interval() - std::chrono::milliseconds(1));
    EXPECT_TRUE(list.renamed.empty()) << "not before the interval";
    list.wait(std::chrono::milliseconds(1));
    EXPECT_EQ(list.renamed, std::vector<std::string>{"Bravo"});
    EXPECT_TRUE(list.opened.empty());
    EXPECT_FALSE(list.pane().listState().pendingRename.has_value());
}

TEST(MeetingListClicks, ADoubleClickOpensAndNeverRenames) {
    ClickList list;
    list.selectIDs({idB});
    list.doubleClick(idB, list.onTitle(idB));
    // Twice the interval, so a rename left waiting by the first click of the pair would have shown
    // up.
    list.wait(2 * list.interval());
    EXPECT_EQ(list.opened, std::vector<std::string>{"Bravo"});
    EXPECT_TRUE(list.renamed.empty());
}

TEST(MeetingListClicks, ClicksElsewhereOnTheSelectedRowOnlySelect) {
    struct Case {
        const char* name;
        bool onWhen;
    };
    for (const Case test : {Case{"the date", true}, Case{"beside the title, where the badges go", false}}) {
        SCOPED_TRACE(test.name);
        // A new list for each case, so the selection and the recorded names start fresh.
        ClickList list;
        list.selectIDs({idB});
        if (test.onWhen) {
            list.clickWhen(idB);
        } else {
            list.click(idB, list.besideTitle(idB));
        }
        list.wait(2 * list.interval());
        EXPECT_TRUE(list.renamed.empty());
        EXPECT_EQ(list.selectedIDs(), std::vector<std::string>{idB});
    }
}

TEST(MeetingListClicks, AFirstClickOnAnotherTitleSelectsAndASecondOneRenames) {
    ClickList list;
    list.selectIDs({idA});
    list.click(idB, list.onTitle(idB));
    // A rename started by the first click would be due by now, and the second click begins an
    // interval of its own.
    list.wait(2 * list.interval());
    EXPECT_EQ(list.selectedIDs(), std::vector<std::string>{idB});
    EXPECT_TRUE(list.renamed.empty()) << "the first click only selects";

    list.click(idB, list.onTitle(idB));
    list.wait(list.interval());
    EXPECT_EQ(list.renamed, std::vector<std::string>{"Bravo"});
}

TEST(MeetingListClicks, ARenameWaitingIsDroppedWhenThingsChangeMeanwhile) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas capture nothing and get the list as their
        // argument.
        void (*change)(ClickList&);
    };
    const std::vector<Case> cases{
        {"the list lost the focus",
         [](ClickList& list) {
             list.pane().views().search->setFocus();
             EXPECT_TRUE(QTest::qWaitFor([&] { return list.pane().views().search->hasFocus(); }, 5000));
         }},
        {"another meeting was selected", [](ClickList& list) { list.selectIDs({idA}); }},
        {"a click on the date followed", [](ClickList& list) { list.clickWhen(idB); }},
        {"a row action ran", [](ClickList& list) {
             // The action is on the other meeting, not the one whose rename waits: it is dropped
             // all the same.
             list.pane().listState().actions->rowAction(MeetingRowActionsView::Kind::copyPath, idA);
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ClickList list;
        list.selectIDs({idB});
        list.click(idB, list.onTitle(idB));
        // Handles the click without moving the timer, so the change arrives while the rename is
        // waiting and not before it was asked for.
        list.main().runUntilIdle();
        test.change(list);
        list.wait(2 * list.interval());
        EXPECT_TRUE(list.renamed.empty());
    }
}

}  // namespace MeetingListClicksTests
}  // namespace auren
