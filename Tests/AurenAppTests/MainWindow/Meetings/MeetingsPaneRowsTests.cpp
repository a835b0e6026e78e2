/*
 * Checks that the widgets placed in the table's rows agree with the meetings behind them: after
 * the first read, after a change of selection, after a later read and when the layout flips.
 * Sessions are written to disk first, and the fixture's editRows then changes what a read returns,
 * so a state can be shown without its files. Cells are fetched by row through nameCell, and row
 * numbers include the group headings. A change made with editRows shows only after another read
 * has settled.
 */
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Meetings/MeetingBadgeView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowIndicators.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"

namespace auren {
namespace MeetingsPaneRowsTests {

using apptests::listAtWidth;
using apptests::MeetingsPaneFixture;
using apptests::paneDay;
using apptests::paneHour;

// Pads the number to twelve digits, so 7 ends in 000000000007. The id has 36 characters and with
// its terminating null fits the buffer of 40.
std::string meetingID(int index) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", index);
    return id;
}

// Fetches the widget from the table each time instead of keeping it. The result is null when the
// cell holds no widget or one of another type, so a test asserts on it before relying on it.
MeetingRowView* nameCell(MeetingsPane& pane, int row) {
    KeyTableView& table = *pane.views().table;
    return dynamic_cast<MeetingRowView*>(table.indexWidget(table.model()->index(row, MeetingGridColumn::name)));
}

TEST(MeetingsPaneRows, EachRowShowsItsMeetingInItsViewsAndFollowsTheSelection) {
    MeetingsPaneFixture fixture;
    fixture.meeting(meetingID(1), "Design review", 1 * paneHour);
    fixture.meeting(meetingID(2), "Standup", 2 * paneHour);
    // Set before the first read, so the rows arrive with the failed label already in them. Only
    // the second meeting is changed; the first stays as a plain row to compare with.
    fixture.editRows([](std::vector<SessionSummary>& rows) {
        for (auto& row : rows) {
            if (row.id != meetingID(2)) continue;
            row.speakerState = SpeakerLabelState::failed;
            row.labelMessage = "Speaker labels failed.";
        }
    });
    fixture.showAndSettle();
    MeetingsPane& pane = fixture.pane();
    KeyTableView& table = *pane.views().table;
    ASSERT_EQ(fixture.rowTitles(), (std::vector<std::string>{"[Today]", "Design review", "Standup"}));

    const QModelIndex group = table.model()->index(0, 0);
    EXPECT_TRUE(group.data(MeetingTableModel::groupRole).toBool());
    EXPECT_EQ(group.data().toString().toStdString(), "Today");
    EXPECT_EQ(group.data(Qt::AccessibleTextRole).toString().toStdString(), "Today");

    // The heading takes row 0 and the newer meeting row 1, so this one is row 2.
    const int standupRow = *pane.rowIndex(meetingID(2));
    MeetingRowView* standup = nameCell(pane, standupRow);
    ASSERT_NE(standup, nullptr);
    EXPECT_EQ(standup->title()->text().toStdString(), "Standup");
    std::vector<std::string> badges;
    for (MeetingBadgeView* badge : standup->badges()->badges()) badges.push_back(badge->text().toStdString());
    EXPECT_NE(std::find(badges.begin(), badges.end(), "Speaker labels failed"), badges.end());
    // A search backwards from position 0 can match only at the start, so this checks that the
    // spoken name begins with the title.
    EXPECT_EQ(standup->accessibleName().toStdString().rfind("Standup. ", 0), 0U);
    EXPECT_NE(standup->accessibleName().toStdString().find("Speaker labels failed"), std::string::npos);
    EXPECT_TRUE(standup->secondLine()->isHidden()) << "the wide layout has one line";

    fixture.selectIDs({meetingID(2)});
    // The cell is fetched again because selecting goes through a reload of the rows. The badges
    // must follow the row's look, or they would stand out wrongly on the selected background.
    EXPECT_TRUE(nameCell(pane, standupRow)->emphasized());
    for (MeetingBadgeView* badge : nameCell(pane, standupRow)->badges()->badges()) EXPECT_TRUE(badge->emphasized());
    EXPECT_FALSE(nameCell(pane, *pane.rowIndex(meetingID(1)))->emphasized());
    EXPECT_FALSE(table.model()->index(standupRow, MeetingGridColumn::when).data().toString().isEmpty());
    EXPECT_TRUE(table.selectionModel()->isRowSelected(standupRow, QModelIndex()))
        << "the delegate draws the row's When text in its selected look";
    fixture.selectIDs({meetingID(1)});
    EXPECT_FALSE(nameCell(pane, standupRow)->emphasized());
    EXPECT_TRUE(nameCell(pane, *pane.rowIndex(meetingID(1)))->emphasized());
}

// A read that finds a meeting in another state shows it in the cells the
// table keeps: the name cell's badges and tool tip and the actions cell's
// buttons come from the new read, in the same widgets as before.
TEST(MeetingsPaneRows, AReadThatChangesARowsStateShowsItInTheKeptCells) {
    MeetingsPaneFixture fixture;
    fixture.meeting(meetingID(1), "Standup", 1 * paneHour);
    fixture.showAndSettle();
    MeetingsPane& pane = fixture.pane();
    KeyTableView& table = *pane.views().table;
    const int row = *pane.rowIndex(meetingID(1));
    const auto badges = [&] {
        std::vector<std::string> texts;
        for (MeetingBadgeView* badge : nameCell(pane, row)->badges()->badges()) texts.push_back(badge->text().toStdString());
        return texts;
    };
    // Checked before the badges are read, because the helper above uses the cell without a check.
    ASSERT_NE(nameCell(pane, row), nullptr);
    const std::vector<std::string> first = badges();
    EXPECT_EQ(std::find(first.begin(), first.end(), "Speaker labels failed"), first.end());
    // Kept only to compare addresses after the next read: the same widget has to show the new
    // state, rather than a new one taking its place.
    MeetingRowView* const before = nameCell(pane, row);
    QWidget* const actionsBefore = table.indexWidget(table.model()->index(row, MeetingGridColumn::actions));
    ASSERT_NE(actionsBefore, nullptr);

    // This alone changes nothing on the screen; the refresh below makes the read that carries the
    // new state.
    fixture.editRows([](std::vector<SessionSummary>& rows) {
        for (auto& meeting : rows) {
            meeting.speakerState = SpeakerLabelState::failed;
            meeting.labelMessage = "Speaker labels failed.";
        }
    });
    fixture.refreshAndSettle();
    // The cells are compared by row number, so the meeting must still be in the same row for the
    // comparison to mean anything.
    ASSERT_EQ(*pane.rowIndex(meetingID(1)), row);
    EXPECT_EQ(nameCell(pane, row), before) << "the kept name cell shows the row again";
    EXPECT_EQ(table.indexWidget(table.model()->index(row, MeetingGridColumn::actions)), actionsBefore);
    const std::vector<std::string> after = badges();
    EXPECT_NE(std::find(after.begin(), after.end(), "Speaker labels failed"), after.end());
    EXPECT_NE(nameCell(pane, row)->accessibleName().toStdString().find("Speaker labels failed"), std::string::npos);
    // The widget's tool tip must equal the model's after the new read, so the pointer over the
    // widget and over the bare cell tell the same.
    EXPECT_EQ(nameCell(pane, row)->toolTip(), table.model()->index(row, MeetingGridColumn::name).data(Qt::ToolTipRole));
}

// Flipping the layout changes the row heights, so an unchanged scroll offset would show another
// row. The test holds one row at the top through two flips and two plain resizes.
TEST(MeetingsPaneRows, TheTopRowStaysOnTopWhenTheLayoutFlips) {
    MeetingsPaneFixture fixture;
    for (int index = 1; index <= 40; ++index) {
        // The meetings lie eight hours apart: number 3 is one day old and number 40 thirteen days
        // and eight hours. That gives several groups and far more rows than 360 pixels can show.
        fixture.meeting(meetingID(index), "Meeting " + std::to_string(index), index * paneDay / 3);
    }
    fixture.editRows([](std::vector<SessionSummary>& rows) {
        for (auto& row : rows) row.savedSeconds = 754;
    });
    fixture.showAndSettle();
    MeetingsPane& pane = fixture.pane();
    KeyTableView& table = *pane.views().table;
    ASSERT_TRUE(listAtWidth(pane, 600, 360));
    const int chosen = *pane.rowIndex(meetingID(20));
    table.scrollTo(table.model()->index(chosen, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    // Makes sure that the list really scrolled that far; near its end a row could not reach the
    // top.
    ASSERT_EQ(table.rowAt(0), chosen);
    const int scrolled = table.verticalScrollBar()->value();

    struct Case {
        double width;
        bool narrow;
        bool reloads;
    };
    int reloads = 0;
    QObject::connect(table.model(), &QAbstractItemModel::modelReset, [&] { ++reloads; });
    // The list starts wide, so 469.5 folds it, 300 keeps it folded, 470 unfolds it and 900 keeps
    // it wide. As each case builds on the one before, the order matters.
    const std::vector<Case> cases{{469.5, true, true}, {300, true, false}, {470, false, true}, {900, false, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.width);
        reloads = 0;
        const int before = table.verticalScrollBar()->value();
        // The width is passed in directly and the window keeps its size, so only the layout can
        // move the rows.
        pane.fitList(test.width);
        QCoreApplication::processEvents();
        EXPECT_EQ(pane.listState().twoLines, test.narrow);
        EXPECT_EQ(reloads, test.reloads ? 1 : 0);
        EXPECT_EQ(table.rowAt(0), chosen) << "the top row stays on top";
        // The offset is compared only when nothing reloads, since a flip may need another offset
        // to keep the same row on top.
        if (!test.reloads) EXPECT_EQ(table.verticalScrollBar()->value(), before) << "no scrolling either";
        MeetingRowView* top = nameCell(pane, chosen);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->secondLine()->isHidden(), !test.narrow);
    }
    // The last case is wide again like the start, so the offset must return to its first value,
    // without drift from the two flips.
    EXPECT_EQ(table.verticalScrollBar()->value(), scrolled);
}

}  // namespace MeetingsPaneRowsTests
}  // namespace auren
