/*
 * Checks which columns the Meetings table shows, what its text cells paint and tell, and how the
 * actions cell of a row is filled, revealed and reused. Many tests build a CellTable, put rows
 * into its model and then ask the table, the delegate or a cell what the row shows. Actions cells
 * pass through a store: model.reset() lets a cell go and the next request for that column takes it
 * back, so tests keep the raw pointer and compare it. Clicks and menu choices come back through
 * callbacks that append to a vector, which also shows their order.
 */
#include <QAction>
#include <QImage>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <optional>
#include <set>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowHover.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellDelegate.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MeetingCellsTests {

using Kind = MeetingRowActionsView::Kind;

// A table of the Meetings model with its cell store, two meeting rows.
struct CellTable {
    // The delegate is in place before reset() brings in the rows, so the first rows already meet
    // the delegate that draws them and makes their cells.
    CellTable() {
        table.setModel(&model);
        table.setItemDelegate(new MeetingCellDelegate(table));
        model.reset({line("Standup"), line("Planning")});
    }
    // Builds a meeting row: the leading false sets it apart from a group such as the "Today" row
    // further down, which passes true. Description and tool tip stay empty, and the four empty
    // braces leave the remaining fields at their defaults for a test to set.
    static MeetingTableModel::Line line(const std::string& name) {
        return MeetingTableModel::Line{false, name, "9:00 AM", "", "", name, {}, {}, {}, {}};
    }
    // Goes through the columns in ascending order, so a caller can compare the result with a list
    // written in column order, such as when followed by description.
    std::vector<int> hiddenColumns() const {
        std::vector<int> hidden;
        for (int column = 0; column < model.columnCount(); ++column) {
            if (table.isColumnHidden(column)) hidden.push_back(column);
        }
        return hidden;
    }

    // Members are initialised in the order they are declared. The application has to come first
    // because Qt cannot construct a widget without one, and the model stands before the table so
    // that it is destroyed after the view that reads it.
    QApplication& application = apptests::testApplication();
    MeetingTableModel model;
    QTableView table;
};

// Maps identifiers to columns, then checks the way back from a table index to the same column.
TEST(MeetingGridColumn, IdentifiersNameTheColumnsAndNothingElse) {
    struct Case {
        std::optional<std::string> identifier;
        std::optional<MeetingGridColumn::Kind> column;
    };
    // The last five cases must give no column: the bare name, the prefix alone, an unknown name
    // after the prefix, a different word that begins alike, and no identifier at all.
    const std::vector<Case> cases{
        {"meeting.name", MeetingGridColumn::name},
        {"meeting.when", MeetingGridColumn::when},
        {"meeting.description", MeetingGridColumn::description},
        {"meeting.actions", MeetingGridColumn::actions},
        {"name", std::nullopt},
        {"meeting.", std::nullopt},
        {"meeting.other", std::nullopt},
        {"meetingGroup", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.identifier.value_or("(none)"));
        const auto found = MeetingGridColumn::fromIdentifier(test.identifier);
        // Stops this test when one side has a value and the other has none, so that *test.column
        // below is read only when both have one.
        ASSERT_EQ(found.has_value(), test.column.has_value());
        if (found) EXPECT_EQ(found->kind, *test.column);
    }
    CellTable cells;
    // Round trip: the index a column reports must lead back to that same column when it is looked
    // up through the table.
    for (const auto kind : MeetingGridColumn::all) {
        const MeetingGridColumn column{kind};
        EXPECT_EQ(MeetingGridColumn::of(cells.table, column.index()), column) << column.identifier();
    }
    // An index that belongs to no column gives an empty result instead of the nearest column.
    EXPECT_FALSE(MeetingGridColumn::of(cells.table, 4).has_value());
}

TEST(MeetingGridColumn, BelowFourHundredSeventyOnlyNameAndActionsRemain) {
    struct Case {
        double width;
        bool narrow;
    };
    // The limit is exact and fractions count: 469.9 is still narrow, while 470 is not. A width
    // rounded to whole pixels before the comparison would turn 469.9 into 470 and fail here.
    const std::vector<Case> cases{{469, true}, {469.5, true}, {469.9, true}, {470, false}, {900, false}, {200, true}};
    // One table goes through all widths in turn, so the columns hidden at 469.9 have to come back
    // at 470, stay at 900 and hide again at 200.
    CellTable cells;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.width);
        // fit() does two things: it changes the table's columns and it returns whether the table
        // is now narrow. The return value is checked here, the columns below.
        EXPECT_EQ(MeetingGridColumn::fit(cells.table, test.width), test.narrow);
        const std::vector<int> hidden = test.narrow
                                            ? std::vector<int>{MeetingGridColumn::when, MeetingGridColumn::description}
                                            : std::vector<int>{};
        EXPECT_EQ(cells.hiddenColumns(), hidden);
    }
}

TEST(MeetingGridColumn, FittingAgainOnTheSameSideTouchesNoColumn) {
    CellTable cells;
    int changes = 0;
    // QHeaderView reports hiding and showing a section as a resize to or from 0, so this counts
    // visibility changes of the two columns. Other sections may be resized for their own reasons
    // and are left out.
    QObject::connect(cells.table.horizontalHeader(), &QHeaderView::sectionResized, [&](int section, int, int) {
        if (section == MeetingGridColumn::when || section == MeetingGridColumn::description) ++changes;
    });
    MeetingGridColumn::fit(cells.table, 469);
    EXPECT_EQ(changes, 2) << "both columns hide once";
    // All three widths lie below 470, the side the table is already on. The counter restarts for
    // each, so a failure names the width that caused it.
    for (const double width : {469.0, 300.0, 469.5}) {
        changes = 0;
        MeetingGridColumn::fit(cells.table, width);
        EXPECT_EQ(changes, 0) << width;
    }
    // This call crosses the limit and brings the columns back, so its changes are dropped by the
    // reset that follows. What must stay at 0 is the second call at the same width.
    MeetingGridColumn::fit(cells.table, 470);
    changes = 0;
    MeetingGridColumn::fit(cells.table, 470);
    EXPECT_EQ(changes, 0);
}

TEST(MeetingCellDelegate, TheToolTipIsTheOneGivenElseTheTextElseNone) {
    CellTable cells;
    struct Case {
        std::string text;
        std::string toolTip;
        std::string shown;
    };
    // The first case has its own tool tip, the second falls back to the description text, and the
    // third has neither.
    const std::vector<Case> cases{
        {"Weekly sync", "Budget\n\nAnna, Ben", "Budget\n\nAnna, Ben"},
        {"Weekly sync", "", "Weekly sync"},
        {"", "", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text + " / " + test.toolTip);
        cells.model.reset({MeetingTableModel::Line{false, "Standup", "9:00 AM", test.text, test.toolTip, "", {}, {}, {}, {}}});
        const QModelIndex description = cells.model.index(0, MeetingGridColumn::description);
        EXPECT_EQ(description.data(Qt::ToolTipRole).toString().toStdString(), test.shown);
        // toString() gives an empty string for an invalid value as well as for an empty one, so
        // validity is checked on its own: a cell with nothing to tell must return no value.
        EXPECT_EQ(description.data(Qt::ToolTipRole).isValid(), !test.shown.empty()) << "no empty tool tip";
        EXPECT_EQ(description.data(Qt::DisplayRole).toString().toStdString(), test.text);
        EXPECT_EQ(description.data(Qt::AccessibleTextRole).toString().toStdString(), test.text);
        // A text cell is painted by the delegate and has no widget in the table, unlike the
        // actions cell.
        EXPECT_EQ(cells.table.indexWidget(description), nullptr);
        // The row gives no separate tool tip for this column, so its text serves as one.
        const QModelIndex when = cells.model.index(0, MeetingGridColumn::when);
        EXPECT_EQ(when.data(Qt::ToolTipRole).toString().toStdString(), "9:00 AM");
        EXPECT_EQ(when.data(Qt::AccessibleTextRole).toString().toStdString(), "9:00 AM");
    }
}

// A text cell drawn as its row shows it: the text in the secondary colour,
// the highlighted text colour while selected, cut with an ellipsis.
TEST(MeetingCellDelegate, ATextCellIsDrawnInItsRowsLook) {
    CellTable cells;
    cells.model.reset({MeetingTableModel::Line{false, "Standup", "9:00 AM", "A long description of the meeting", "", "", {}, {}, {}, {}}});
    const QModelIndex description = cells.model.index(0, MeetingGridColumn::description);
    // Paints the description cell into an image of the given width and returns the number of red
    // pixels, the number of green pixels and the x of the rightmost bright one, which stays 0 if
    // nothing bright was drawn.
    const auto colours = [&](bool selected, int width) {
        QImage image(width, 28, QImage::Format_RGB32);
        image.fill(Qt::black);
        QStyleOptionViewItem option;
        option.initFrom(&cells.table);
        option.widget = &cells.table;
        option.rect = image.rect();
        // Enabled and active are set by hand because the table is never shown here, and a style
        // may pick its palette colours by these flags.
        option.state |= QStyle::State_Enabled | QStyle::State_Active;
        if (selected) option.state |= QStyle::State_Selected;
        // Pure red stands for the secondary text and pure green for the selected text. On a black
        // ground the channel of a pixel then tells which palette colour drew it.
        option.palette.setColor(QPalette::PlaceholderText, QColor(255, 0, 0));
        option.palette.setColor(QPalette::HighlightedText, QColor(0, 255, 0));
        // Highlight and base are black too, so the background of a selected cell adds no bright
        // pixels and only text is counted.
        option.palette.setColor(QPalette::Highlight, Qt::black);
        option.palette.setColor(QPalette::Base, Qt::black);
        QPainter painter(&image);
        cells.table.itemDelegate()->paint(&painter, option, description);
        painter.end();
        int red = 0;
        int green = 0;
        int rightmost = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                // Half brightness is the threshold: a faint, smoothed edge of a letter is not
                // counted, but its solid strokes are.
                if (colour.red() > 128) ++red;
                if (colour.green() > 128) ++green;
                if (colour.red() > 128 || colour.green() > 128) rightmost = std::max(rightmost, x);
            }
        }
        return std::tuple{red, green, rightmost};
    };
    // At 400 pixels the plain cell must show red and no green, and the selected cell the reverse,
    // which proves that one colour replaces the other instead of being mixed with it.
    const auto [plainRed, plainGreen, plainEnd] = colours(false, 400);
    EXPECT_GT(plainRed, 0);
    EXPECT_EQ(plainGreen, 0);
    const auto [selectedRed, selectedGreen, selectedEnd] = colours(true, 400);
    EXPECT_EQ(selectedRed, 0);
    EXPECT_GT(selectedGreen, 0);
    const auto [narrowRed, narrowGreen, narrowEnd] = colours(false, 60);
    EXPECT_GT(narrowRed, 0);
    // With a width of 60 the rightmost bright pixel has to lie below x = 56, so at 55 or further
    // left.
    EXPECT_LT(narrowEnd, 60 - 4) << "the text stays 4 pixels inside the cell";
}

// Fills a cell, sends it through the store and checks that the closure, the revealed state and the
// start text of the earlier meeting are gone when it comes back.
TEST(MeetingRowActionsView, AReusedCellForgetsTheMeetingItShowed) {
    CellTable cells;
    const MeetingGridColumn actions{MeetingGridColumn::actions};
    auto* cell = actions.cell<MeetingRowActionsView>(cells.table);
    EXPECT_EQ(cell->objectName().toStdString(), "meeting.actions");
    std::vector<Kind> chosen;
    cell->onAction = [&](Kind kind) { chosen.push_back(kind); };
    cell->start()->setText(QStringLiteral("9:00"));
    // revealed is a plain field; setting it changes nothing on screen until showRevealed() carries
    // it over to the buttons and the start text.
    cell->revealed = true;
    cell->showRevealed();
    // Places the cell in a row of the table, so that the later reset has a cell to give back to
    // the store.
    cells.table.setIndexWidget(cells.model.index(0, actions.index()), cell);
    cell->openClicked();
    EXPECT_EQ(chosen, (std::vector<Kind>{Kind::open}));

    // Rebuilding the rows lets the cell go into the store, and the next row
    // takes it again before the pane fills it.
    cells.model.reset({CellTable::line("Other")});
    auto* reused = actions.cell<MeetingRowActionsView>(cells.table);
    ASSERT_EQ(reused, cell);
    // The closure set above still refers to chosen, so if the cell had kept it this click would
    // add a second entry.
    reused->openClicked();
    EXPECT_EQ(chosen.size(), 1U) << "Open before the pane fills the cell does nothing";
    EXPECT_FALSE(reused->revealed);
    EXPECT_TRUE(reused->stack()->isHidden());
    EXPECT_TRUE(reused->start()->text().isEmpty());
    EXPECT_TRUE(reused->start()->isHidden());
    EXPECT_NE(actions.cell<MeetingRowActionsView>(cells.table), reused) << "a taken cell is not handed out twice";
}

// The delegate makes a meeting's actions cell from the row's roles, keeps it
// when the rows are rebuilt and fills it again for the next row: its buttons,
// names and what a click does follow the row it shows now.
TEST(MeetingRowActionsView, TheDelegatesCellShowsTheRowItIsOpenedOn) {
    CellTable cells;
    // Takes the place of the fixture's own delegate, because this test needs a pointer to set
    // onRowAction on. setItemDelegate() does not delete the one it replaces.
    auto* delegate = new MeetingCellDelegate(cells.table);
    cells.table.setItemDelegate(delegate);
    std::vector<std::pair<Kind, std::string>> chosen;
    delegate->onRowAction = [&](Kind kind, const std::string& id) { chosen.emplace_back(kind, id); };
    // Starts from the plain row and adds what the actions cell reads: an id such as "id-Standup",
    // the allowed actions and the start text.
    const auto row = [](const std::string& name, std::set<Kind> actions, const std::string& start) {
        MeetingTableModel::Line line = CellTable::line(name);
        line.sessionID = "id-" + name;
        line.actions = std::move(actions);
        line.start = start;
        return line;
    };
    const int column = MeetingGridColumn::actions;
    // Row 0 is the group and row 1 the meeting, so the same column is opened once on each kind of
    // row.
    cells.model.reset({MeetingTableModel::Line{true, "Today", "", "", "", "", {}, {}, {}, {}},
                       row("Standup", {Kind::open, Kind::view}, "9:00")});
    // Opening a persistent editor makes the view ask its delegate for a widget. For a group the
    // delegate gives none, so the index stays without one.
    cells.table.openPersistentEditor(cells.model.index(0, column));
    EXPECT_EQ(cells.table.indexWidget(cells.model.index(0, column)), nullptr) << "a group has no actions";
    cells.table.openPersistentEditor(cells.model.index(1, column));
    // The cast gives null for a missing widget as well as for one of another type, so the
    // assertion below covers both.
    auto* cell = dynamic_cast<MeetingRowActionsView*>(cells.table.indexWidget(cells.model.index(1, column)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->enabled, (std::set<Kind>{Kind::open, Kind::view}));
    EXPECT_TRUE(cell->openButton()->isEnabled());
    EXPECT_EQ(cell->openButton()->accessibleName().toStdString(), "Open Standup");
    EXPECT_EQ(cell->moreButton()->accessibleName().toStdString(), "More actions for Standup");
    EXPECT_EQ(cell->start()->text().toStdString(), "9:00");
    cell->openClicked();

    cells.model.reset({row("Planning", {Kind::copyPath}, "")});
    // The rebuilt rows no longer hold the cell, so the delegate has exactly one in store under
    // this column's identifier.
    EXPECT_EQ(delegate->kept("meeting.actions"), 1U);
    cells.table.openPersistentEditor(cells.model.index(0, column));
    auto* reused = dynamic_cast<MeetingRowActionsView*>(cells.table.indexWidget(cells.model.index(0, column)));
    ASSERT_EQ(reused, cell) << "the kept cell is used again";
    // The view shows its cells as children of the viewport, so a cell out of the store must be
    // back under it.
    EXPECT_EQ(reused->parentWidget(), cells.table.viewport());
    EXPECT_EQ(reused->enabled, (std::set<Kind>{Kind::copyPath}));
    EXPECT_FALSE(reused->openButton()->isEnabled());
    EXPECT_EQ(reused->openButton()->accessibleName().toStdString(), "Open Planning");
    EXPECT_TRUE(reused->start()->text().isEmpty());
    // openClicked() is called directly and so does not depend on the button, which is disabled for
    // this row. What matters is the id: the second entry must carry "id-Planning" and not the
    // first meeting's id.
    reused->openClicked();
    EXPECT_EQ(chosen, (std::vector<std::pair<Kind, std::string>>{{Kind::open, "id-Standup"}, {Kind::open, "id-Planning"}}));
}

TEST(MeetingRowActionsView, TheStartTextShowsOnlyWhileTheButtonsAreHidden) {
    apptests::testApplication();
    struct Case {
        bool revealed;
        std::string start;
        bool buttons;
        bool startShown;
    };
    // The start text needs both conditions: a text to show and hidden buttons. Revealed buttons
    // win even when there is a text, and an empty text stays hidden in either state.
    const std::vector<Case> cases{
        {false, "", false, false},
        {false, "9:00 AM", false, true},
        {true, "9:00 AM", true, false},
        {true, "", true, false},
    };
    MeetingRowActionsView cell("meeting.actions", nullptr);
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.revealed) + " " + test.start);
        cell.revealed = test.revealed;
        cell.start()->setText(QString::fromStdString(test.start));
        cell.showRevealed();
        // The cell itself is never shown, so isVisible() would be false throughout. isHidden()
        // tells whether the child was hidden explicitly, which is what showRevealed() decides.
        EXPECT_EQ(!cell.stack()->isHidden(), test.buttons);
        EXPECT_EQ(!cell.start()->isHidden(), test.startShown);
    }
}

// Separators become "-", so one list comparison checks the titles, their order and the place of
// the separator.
std::vector<std::string> itemTitles(QMenu& menu) {
    std::vector<std::string> titles;
    for (QAction* item : menu.actions()) titles.push_back(item->isSeparator() ? "-" : item->text().toStdString());
    return titles;
}

TEST(MeetingRowActionsView, TheMenuEnablesExactlyTheAllowedActionsAndRunsTheClosureItWasBuiltWith) {
    apptests::testApplication();
    MeetingRowActionsView cell("meeting.actions", nullptr);
    std::vector<Kind> chosen;

    // Built while no action is allowed and no closure is set: all entries are still listed, but
    // disabled.
    const auto none = cell.menu();
    EXPECT_EQ(itemTitles(*none), (std::vector<std::string>{"View Transcript", "Copy Path", "-", "Delete Audio\u2026",
                                                           "Delete Meeting\u2026"}));
    for (QAction* item : none->actions()) {
        // A separator is an action too and may count as enabled, so it is left out of the check.
        EXPECT_FALSE(item->isEnabled() && !item->isSeparator()) << item->text().toStdString();
        EXPECT_TRUE(item->shortcut().isEmpty());
    }
    // Set after the first menu was built. That menu must not pick it up, so triggering its Copy
    // Path entry at position 1 leaves chosen empty.
    cell.onAction = [&](Kind kind) { chosen.push_back(kind); };
    none->actions().at(1)->trigger();
    EXPECT_TRUE(chosen.empty()) << "a menu built without a closure does nothing";

    cell.enabled = {Kind::view, Kind::deleteMeeting};
    const auto some = cell.menu();
    std::vector<bool> enabled;
    for (QAction* item : some->actions()) {
        // Skipping the separator leaves four flags, in the order view, copy path, delete audio,
        // delete meeting.
        if (!item->isSeparator()) enabled.push_back(item->isEnabled());
    }
    EXPECT_EQ(enabled, (std::vector<bool>{true, false, false, true}));
    EXPECT_EQ(some->actions().at(0)->toolTip().toStdString(), "Opens the Markdown transcript in your Markdown app.");
    // Clearing the closure now must not affect the menu built before it. Positions count the
    // separator at 2, so 4 is Delete Meeting and 0 is View Transcript.
    cell.onAction = nullptr;
    some->actions().at(4)->trigger();
    some->actions().at(0)->trigger();
    EXPECT_EQ(chosen, (std::vector<Kind>{Kind::deleteMeeting, Kind::view}));
}

TEST(MeetingRowHover, ARowRevealsWhenItIsTheOnlySelectedOneOrUnderThePointer) {
    struct Case {
        bool selected;
        int selectedRows;
        bool pointerInside;
        bool revealed;
    };
    // A selected row reveals by itself only when one row is selected; with two selected, it takes
    // the pointer. An unselected row reveals only under the pointer, whatever the number of
    // selected rows.
    const std::vector<Case> cases{
        {true, 1, false, true},  {true, 2, false, false}, {true, 2, true, true},
        {false, 1, false, false}, {false, 0, true, true},  {false, 0, false, false},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(MeetingRowHover::reveals(test.selected, test.selectedRows, test.pointerInside), test.revealed)
            << test.selected << " " << test.selectedRows << " " << test.pointerInside;
    }
}

}  // namespace MeetingCellsTests
}  // namespace auren
