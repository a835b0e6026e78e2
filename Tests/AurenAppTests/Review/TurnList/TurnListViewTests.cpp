/*
 * Tests TurnListView and its table in a real window: which rows an update reloads, how the
 * selection and row heights follow, and how keys, clicks, menus, playback and scrolling behave.
 * ShownList holds the view and counts what it reports. A test normally hands it a content built
 * from a fixture, acts through the table, its viewport or a cell, and then compares the view's
 * state with the reports. The content reads the fixture's maps in place, so a meeting is declared
 * before the list that shows it. Mouse events take viewport points, while menus take table points.
 */
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenAppModel/Review/TurnList/TurnRowHeights.hpp"
#include "AurenApp/Review/TurnList/TurnTableKeys.hpp"
#include "AurenApp/Review/Turns/TurnCellView.hpp"
#include "AurenApp/Review/Turns/TurnMenuChoices.hpp"
#include "Review/TurnList/GeneratedTurns.hpp"
#include "Review/TurnList/TurnListFixture.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace TurnListViewTests {

using apptests::GeneratedTurns;
using apptests::TurnListFixture;

// A turn list on screen, `width` by `height`, with what it reported.
struct ShownList {
    // Runs first, because members are initialized in declaration order and the widget below cannot
    // exist without an application.
    bool applicationMade = (apptests::testApplication(), apptests::useFixedLook(), true);
    std::unique_ptr<TurnListView> list = std::make_unique<TurnListView>();
    int selectionChanges = 0;
    int userScrolls = 0;
    std::vector<double> played;

    explicit ShownList(int width = 700, int height = 500) {
        // The hooks are set before the window is shown and before any content arrives, so the
        // counters take in everything reported from the start. Tests that care about one step
        // compare with a count taken just before it.
        list->onSelectionChange = [this] { ++selectionChanges; };
        list->onUserScroll = [this] { ++userScrolls; };
        list->onPlay = [this](double time) { played.push_back(time); };
        list->resize(width, height);
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
        QCoreApplication::processEvents();
    }

    TurnTableView& table() { return list->table(); }
    TurnCellView* cell(int row) { return dynamic_cast<TurnCellView*>(table().viewForRow(row, false)); }
    // A point in the viewport over word `word` of a row's cell.
    QPoint wordPoint(int row, std::size_t word) {
        // The row must have a cell, so this works for rows in view. The point is the centre of the
        // word's rectangle, which keeps it clear of the neighbouring words.
        TurnCellView* shown = cell(row);
        EXPECT_NE(shown, nullptr);
        const std::optional<QRectF> rect = shown->bodyText()->rectOfWord(word);
        EXPECT_TRUE(rect);
        return shown->bodyText()->mapTo(table().viewport(), rect->center().toPoint());
    }
    // The same point in table coordinates.
    QPoint tableWordPoint(int row, std::size_t word) { return table().tablePoint(wordPoint(row, word)); }
    // Makes the column exactly `width` wide; with `settle`, waits for the
    // heights of that width.
    void setColumnWidth(int width, bool settle = true) {
        // The frame is whatever the list has in width beyond its column, and it is added back when
        // resizing. With a frame of 15 pixels, for instance, a column of 519 needs a list 534
        // wide.
        const int frame = list->width() - table().viewport()->width();
        list->resize(width + frame, list->height());
        QCoreApplication::processEvents();
        EXPECT_EQ(table().columnWidth(), width);
        // Quick resizes make a live resize of their own, whose end renews the heights.
        if (!settle || !table().inLiveResize() || !list->heightsStale()) return;
        // Reached when a live resize is still running with old heights. Measuring rows before it
        // ends would compare heights that belong to the former width.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !list->heightsStale(); }));
    }
};

// Row indexes as a set, the form in which lastReload() names its rows, so the two can be compared
// directly.
std::set<int> rowsOf(const std::vector<ReviewParagraph>& paragraphs, const std::string& speakerID) {
    std::set<int> rows;
    for (std::size_t row = 0; row < paragraphs.size(); ++row) {
        if (paragraphs[row].speakerID() == speakerID) rows.insert(static_cast<int>(row));
    }
    return rows;
}

TEST(TurnListViewUpdate, AnIdenticalUpdateReloadsNoRowAndKeepsTheSelection) {
    const TurnListFixture meeting;
    ShownList shown;
    shown.list->update(meeting.content());
    shown.list->select({"T03"}, false);
    // Taken after the selection is made, so only a change caused by the second update would show.
    const int changes = shown.selectionChanges;
    const std::size_t asked = shown.table().cellsAsked();
    // Proves that the counter moves at all; otherwise the later comparison would hold for a list
    // that shows nothing.
    ASSERT_GT(asked, 0u);

    shown.list->update(meeting.content());
    EXPECT_FALSE(shown.list->lastReload().all);
    EXPECT_TRUE(shown.list->lastReload().rows.empty());
    EXPECT_EQ(shown.table().cellsAsked(), asked) << "no cell asked again";
    EXPECT_EQ(shown.selectionChanges, changes);
    EXPECT_EQ(shown.list->selectedTurnIDs(), std::vector<std::string>{"T03"});
}

TEST(TurnListViewUpdate, ALabelChangeReloadsTheVisibleRowsAndThatSpeakersRowsWithoutRenewingHeights) {
    const GeneratedTurns meeting(6000);
    ShownList shown;
    shown.list->update(meeting.content());
    ASSERT_EQ(shown.table().numberOfRows(), static_cast<int>(meeting.paragraphs.size()));
    const std::vector<int> visible = shown.table().visibleRows();
    ASSERT_FALSE(visible.empty());
    // With 6000 turns, a table that made a cell for every row would fail here, and the counts
    // below would mean little.
    ASSERT_LT(visible.size(), 100u) << "only the rows in view have cells";
    const std::size_t asked = shown.table().cellsAsked();

    TurnListContent renamed = meeting.content();
    // speakers[1] is the speaker S2, whose rows are collected below. Nothing else differs from the
    // first content.
    renamed.speakers[1].label = "Bo";
    shown.list->update(std::move(renamed));
    std::set<int> expected = rowsOf(meeting.paragraphs, "S2");
    // The rows in view are added because their pop-ups list every speaker, so a row of another
    // speaker shows the new label too.
    expected.insert(visible.begin(), visible.end());
    EXPECT_FALSE(shown.list->lastReload().all);
    EXPECT_EQ(shown.list->lastReload().rows, expected);
    EXPECT_TRUE(shown.list->lastReload().heights.empty());
    // All rows of S2 are marked for reload, but a row out of view has no cell to renew, so the
    // increase equals the number of visible rows.
    EXPECT_EQ(shown.table().cellsAsked() - asked, visible.size()) << "rows out of view make no cell";
    // The item's number is the speaker's place in the list, so the second speaker reads 2 in front
    // of the new label.
    EXPECT_EQ(shown.cell(visible[1])->speakerPopUp()->menu()->actions()[1]->text(), QStringLiteral("2 \u00B7 Bo"));
}

TEST(TurnListViewUpdate, ScrollingReusesTheCellsOfTheRowsLeavingTheView) {
    const GeneratedTurns meeting(6000);
    ShownList shown;
    shown.list->update(meeting.content());
    const std::size_t inView = shown.table().visibleRows().size();
    QScrollBar* bar = shown.table().verticalScrollBar();
    // Twenty pages go by, so a table that made new cells without reusing old ones would hold
    // roughly twenty views' worth of them.
    for (int page = 0; page < 20; ++page) bar->setValue(bar->value() + bar->pageStep());
    QCoreApplication::processEvents();
    const QList<TurnCellView*> cells = shown.table().viewport()->findChildren<TurnCellView*>(Qt::FindDirectChildrenOnly);
    // The bound leaves room for one view of spare cells beside those in use, plus one row at
    // either edge.
    EXPECT_LE(static_cast<std::size_t>(cells.size()), 2 * inView + 2) << "cells are kept and handed out again";
    const int first = shown.table().visibleRows().front();
    TurnCellView* cell = shown.cell(first);
    ASSERT_NE(cell, nullptr);
    // A cell that is handed out again must be filled for its new row, so its text is compared with
    // the row now at the top.
    EXPECT_EQ(cell->bodyText()->text().toStdString(),
              shown.list->text(meeting.paragraphs[static_cast<std::size_t>(first)]));
    // The cell lives in the viewport and the row's rectangle in the table, so the scroll position
    // is the difference between the two tops.
    EXPECT_EQ(cell->geometry().top(), shown.table().rectOfRow(first).top() - bar->value());
}

TEST(TurnListViewUpdate, AHintReloadsItsRowWhosePopUpThenStartsWithTheSuggestion) {
    const TurnListFixture meeting;
    ASSERT_EQ(meeting.paragraphs.at(0).turnIDs(), (std::vector<std::string>{"T00", "T01", "T02"}));
    ShownList shown;
    shown.list->update(meeting.content());

    TurnListContent hinted = meeting.content();
    // The hint belongs to T01, the second turn of row 0, so the list has to find the row that
    // contains the turn and not only a row that begins with it.
    hinted.hints["T01"] = MeetingTurnHint{.turnID = "T01", .speakerID = "S2", .profileID = "P1", .name = "Bo"};
    shown.list->update(std::move(hinted));
    EXPECT_EQ(shown.list->lastReload().rows, std::set<int>{0});
    // A hint changes the pop-up and not the text, so no height needs measuring again.
    EXPECT_TRUE(shown.list->lastReload().heights.empty());
    const QList<QAction*> items = shown.cell(0)->speakerPopUp()->menu()->actions();
    ASSERT_FALSE(items.isEmpty());
    // The item's data tells a suggestion from an ordinary speaker, and it holds the turn to report
    // when the item is chosen.
    const std::shared_ptr<const HintChoice> hint = TurnMenuChoices::hintChoice(items[0]->data());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->turnID, "T01");

    std::vector<std::string> accepted;
    shown.list->onAcceptHint = [&](const std::string& turnID) { accepted.push_back(turnID); };
    // Choosing the item reports the turn and changes nothing in the content, so the button must go
    // back to the speaker the row still has.
    items[0]->trigger();
    EXPECT_EQ(accepted, std::vector<std::string>{"T01"});
    EXPECT_EQ(shown.cell(0)->speakerPopUp()->text(), QStringLiteral("1 \u00B7 Speaker 1"))
        << "the row shows its speaker again until the review reports the change";
}

TEST(TurnListViewUpdate, AChangeOfCountOrOrderReloadsAllAndRestoresTheSelectionByTurnID) {
    const TurnListFixture meeting;
    struct Case {
        std::string name;
        std::vector<ReviewParagraph> paragraphs;
    };
    std::vector<ReviewParagraph> fewer(meeting.paragraphs.begin() + 1, meeting.paragraphs.end());
    std::vector<ReviewParagraph> swapped = meeting.paragraphs;
    // Rows 5 and 6 are T09 and the pair T10 and T11. The count stays the same, so the change has
    // to be noticed from the order.
    std::swap(swapped[5], swapped[6]);
    for (const Case& c : std::vector<Case>{{"a row fewer", fewer}, {"two rows swapped", swapped}}) {
        ShownList shown;
        shown.list->update(meeting.content());
        // Naming T10 selects its whole row, hence T10 and T11. In both cases that row moves from
        // index 6 to 5, so a selection restored by row number would land on T12 in one case and on
        // T09 in the other.
        shown.list->select({"T10"}, false);
        ASSERT_EQ(shown.list->selectedTurnIDs(), (std::vector<std::string>{"T10", "T11"})) << c.name;
        TurnListContent changed = meeting.content();
        changed.paragraphs = c.paragraphs;
        shown.list->update(std::move(changed));
        EXPECT_TRUE(shown.list->lastReload().all) << c.name;
        EXPECT_EQ(shown.list->selectedTurnIDs(), (std::vector<std::string>{"T10", "T11"})) << c.name;
    }
}

// The paragraphs with row `into + 1` joined into row `into`.
std::vector<ReviewParagraph> joined(std::vector<ReviewParagraph> paragraphs, std::size_t into) {
    // Needs a row after `into`. With `into` 1, the turns T04 and T05 go behind T03 and the later
    // rows move up by one. The turns keep their own speakers, and the caller's paragraphs stay
    // unchanged because the parameter is a copy.
    const std::vector<ProjectedTurn> next = paragraphs[into + 1].turns;
    paragraphs[into].turns.insert(paragraphs[into].turns.end(), next.begin(), next.end());
    paragraphs.erase(paragraphs.begin() + static_cast<std::ptrdiff_t>(into) + 1);
    return paragraphs;
}

TEST(TurnListViewSelection, FollowsTheSelectedTurnsThroughJoinsAndNewIDs) {
    const TurnListFixture meeting;
    std::vector<ReviewParagraph> renamed = meeting.paragraphs;
    renamed[3].turns[0].id = "T06/1";  // row 3 is T06 alone
    // Maps the one old ID to the new one and returns other IDs as they are, so unchanged turns
    // still match themselves.
    const auto resolve = [](const std::string& id) { return id == "T06" ? std::string("T06/1") : id; };
    struct Case {
        std::string name;
        std::vector<std::string> selected;
        std::vector<ReviewParagraph> paragraphs;
        std::function<std::string(const std::string&)> resolve;
        std::vector<std::string> after;
    };
    // Selecting T03 and T04 takes rows 1 and 2, which hold T03 to T05, so the joined row contains
    // selected turns only and stays selected. With T03 alone selected, the joined row also holds
    // T04 and T05, and the selection is dropped rather than widened.
    const std::vector<Case> cases{
        {"two selected rows joined", {"T03", "T04"}, joined(meeting.paragraphs, 1), nullptr, {"T03", "T04", "T05"}},
        {"a row gaining an unselected turn", {"T03"}, joined(meeting.paragraphs, 1), nullptr, {}},
        {"a turn given a new ID, resolved", {"T06"}, renamed, resolve, {"T06/1"}},
        {"a turn given a new ID, unresolved", {"T06"}, renamed, nullptr, {}},
    };
    for (const Case& c : cases) {
        ShownList shown;
        shown.list->update(meeting.content());
        shown.list->select(c.selected, false);
        TurnListContent changed = meeting.content();
        changed.paragraphs = c.paragraphs;
        // For the cases given nullptr this leaves an empty function. The list must then treat T06
        // as gone, since nothing links it to "T06/1".
        changed.resolve = c.resolve;
        shown.list->update(std::move(changed));
        EXPECT_EQ(shown.list->selectedTurnIDs(), c.after) << c.name;
    }
}

TEST(TurnListViewSelection, TheSpeakerPopUpOfASelectedRowGivesAllSelectedTurnsAndTheTimeButtonPlays) {
    const TurnListFixture meeting;
    ShownList shown;
    shown.list->update(meeting.content());
    std::vector<std::vector<std::string>> assigned;
    shown.list->onAssign = [&](const std::vector<std::string>& turns, const ReviewAssignTarget&) {
        assigned.push_back(turns);
    };
    shown.list->select({"T03", "T04"}, false);
    const auto chooseUnknown = [&](int row) {
        // Looks the item up by its title, so the test does not depend on how many speakers stand
        // before it.
        for (QAction* item : shown.cell(row)->speakerPopUp()->menu()->actions()) {
            if (item->text() == QStringLiteral("Unknown")) item->trigger();
        }
    };
    // Row 3 is outside the selection, so its pop-up assigns its own turn T06. Row 1 is inside, so
    // its pop-up assigns the turns of both selected rows. Taking row 3 first also shows that using
    // its pop-up leaves the selection as it was.
    chooseUnknown(3);
    chooseUnknown(1);
    EXPECT_EQ(assigned, (std::vector<std::vector<std::string>>{{"T06"}, {"T03", "T04", "T05"}}));

    shown.cell(2)->timeButton()->click();
    EXPECT_EQ(shown.played, std::vector<double>{meeting.paragraphs[2].start()}) << "the time button plays the row";
}

TEST(TurnListViewHeights, RowsFitTheirTextInEitherLayoutAndNeverGoBelow28) {
    const TurnListFixture meeting;
    struct Case {
        int column;
        int added;
    };
    // The two widths lie on either side of the change of layout: at 519 pixels a row needs 35
    // pixels beyond its text, at 520 only 10.
    for (const Case& c : std::vector<Case>{{519, 35}, {520, 10}}) {
        ShownList shown;
        TurnListContent content = meeting.content();
        const std::set<std::string> silent{"T03"};  // row 1 shows no text
        // `silent` is captured by value because the list is declared before it and outlives it.
        // The texts belong to the meeting, which outlives both, so a pointer is enough.
        content.text = [texts = &meeting.texts, silent](const ProjectedTurn& turn) {
            return silent.count(turn.id) ? std::string() : texts->at(turn.id);
        };
        shown.list->update(std::move(content));
        shown.setColumnWidth(c.column);
        // These rows hold three, two and two turns, so the check covers texts of different
        // lengths.
        for (int row : {0, 2, 6}) {
            const std::string text = shown.list->text(meeting.paragraphs[static_cast<std::size_t>(row)]);
            // The expected height is measured with the same text view and width rule as the list
            // uses, so the test does not depend on pixel numbers of a font.
            const double measured = TurnTextView::heightOf(text, TurnRowHeights::measureWidth(c.column));
            // A row's rectangle includes the spacing between rows, so it is taken off. Fractions
            // of a pixel are rounded up, as rounding down could cut the last line.
            EXPECT_EQ(shown.table().rectOfRow(row).height() - TurnRowHeights::rowSpacing,
                      static_cast<int>(std::ceil(measured)) + c.added)
                << c.column << " row " << row;
        }
        const int empty = static_cast<int>(std::ceil(TurnTextView::heightOf("", TurnRowHeights::measureWidth(c.column))));
        // Row 1 has an empty text here, so the lower limit can decide its height: the larger of 28
        // and the empty text's height plus the layout's extra.
        EXPECT_EQ(shown.table().rectOfRow(1).height() - TurnRowHeights::rowSpacing, std::max(28, empty + c.added))
            << c.column;
        if (c.column == 520) {
            // Pins the limit as the deciding value in the wide layout. The line above would also
            // hold if the sum happened to be larger.
            EXPECT_EQ(shown.table().rectOfRow(1).height() - TurnRowHeights::rowSpacing, 28) << "never below 28";
        }
    }
}

TEST(TurnListViewHeights, ALiveResizeRenewsTheHeightsOnlyWhenItEnds) {
    const TurnListFixture meeting;
    ShownList shown;
    shown.list->update(meeting.content());
    shown.setColumnWidth(600);
    const int wide = shown.table().rectOfRow(0).height();
    shown.table().beginLiveResize();
    // Called without settling, because the live resize begun above stays open until the test ends
    // it, and a wait for fresh heights would run into its timeout.
    shown.setColumnWidth(300, false);
    EXPECT_TRUE(shown.list->heightsStale());
    // The old height is kept although the column has halved, so dragging the edge does not measure
    // every row again at each step.
    EXPECT_EQ(shown.table().rectOfRow(0).height(), wide);
    EXPECT_EQ(shown.cell(0)->width(), 300) << "the cells follow the column meanwhile";
    shown.table().endLiveResize();
    // Checked without processing events, so the renewal must happen inside endLiveResize().
    EXPECT_FALSE(shown.list->heightsStale());
    // Half the width breaks the same text into more lines, so the row must have grown.
    EXPECT_GT(shown.table().rectOfRow(0).height(), wide);
}

TEST(TurnTableKeys, RoutesDigitsReturnAndTheScrollingKeys) {
    using Route = TurnTableKeys::Route;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::u16string text;
        TurnTableKeys expected;
    };
    // A digit from 1 to 9 counts when pressed plainly or on the keypad; 0, Shift and Control leave
    // the key to the table. Return follows the same rule for its modifiers, while the scrolling
    // keys count with Shift or Control as well, since the view moves either way.
    const std::vector<Case> cases{
        {Qt::Key_3, Qt::NoModifier, u"3", {Route::digit, 3}},
        {Qt::Key_3, Qt::KeypadModifier, u"3", {Route::digit, 3}},
        {Qt::Key_9, Qt::NoModifier, u"9", {Route::digit, 9}},
        {Qt::Key_0, Qt::NoModifier, u"0", {Route::table, 0}},
        {Qt::Key_3, Qt::ShiftModifier, u"3", {Route::table, 0}},
        {Qt::Key_NumberSign, Qt::ShiftModifier, u"#", {Route::table, 0}},
        {Qt::Key_3, Qt::ControlModifier, u"3", {Route::table, 0}},
        {Qt::Key_Return, Qt::NoModifier, u"\r", {Route::returnKey, 0}},
        {Qt::Key_Enter, Qt::KeypadModifier, u"\r", {Route::returnKey, 0}},
        {Qt::Key_Return, Qt::ControlModifier, u"", {Route::table, 0}},
        {Qt::Key_Return, Qt::ShiftModifier, u"\r", {Route::table, 0}},
        {Qt::Key_Down, Qt::ShiftModifier, u"", {Route::scroll, 0}},
        {Qt::Key_PageUp, Qt::NoModifier, u"", {Route::scroll, 0}},
        {Qt::Key_End, Qt::ControlModifier, u"", {Route::scroll, 0}},
        {Qt::Key_A, Qt::NoModifier, u"a", {Route::table, 0}},
    };
    for (const Case& c : cases) {
        // The text is passed as a pointer and a length, so the empty texts of the scrolling keys
        // arrive with length 0.
        EXPECT_EQ(TurnTableKeys::decide(c.key, c.modifiers, c.text.data(), static_cast<int>(c.text.size())),
                  c.expected)
            << "key " << std::hex << c.key << " modifiers " << c.modifiers.toInt();
    }
}

TEST(TurnTableView, DigitsAndReturnReachTheWindowAndTheScrollingKeysReportAScroll) {
    const TurnListFixture meeting;
    ShownList shown;
    shown.list->update(meeting.content());
    std::vector<int> digits;
    int returns = 0;
    shown.table().onDigit = [&](int digit) { digits.push_back(digit); };
    shown.table().onReturn = [&] { ++returns; };
    shown.table().setFocus();
    shown.list->select({"T00"}, false);

    // Of the three keys only the plain 3 is reported: Shift turns the second away, and 0 is not
    // one of the digits passed on.
    QTest::keyClick(&shown.table(), Qt::Key_3);
    QTest::keyClick(&shown.table(), Qt::Key_3, Qt::ShiftModifier);
    QTest::keyClick(&shown.table(), Qt::Key_0);
    EXPECT_EQ(digits, std::vector<int>{3});
    EXPECT_EQ(shown.list->selectedTurnIDs(), (std::vector<std::string>{"T00", "T01", "T02"})) << "no row typed to";

    QTest::keyClick(&shown.table(), Qt::Key_Enter, Qt::KeypadModifier);
    // Control-Return stays with the table, so the count of returns remains at the one from the
    // keypad.
    QTest::keyClick(&shown.table(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(returns, 1);

    // Read here because setting up and selecting may already have been counted; only the step of
    // one matters.
    const int scrolls = shown.userScrolls;
    // The key is reported as a scroll and still reaches the table, which extends the selection
    // from row 0 to row 1 and so adds T03.
    QTest::keyClick(&shown.table(), Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(shown.userScrolls, scrolls + 1);
    EXPECT_EQ(shown.list->selectedTurnIDs(), (std::vector<std::string>{"T00", "T01", "T02", "T03"}))
        << "Shift-Down still extends the selection";
}

TEST(TurnTableView, AClickOnAWordPlaysFromItAndADragOfMoreThan4PixelsDoesNot) {
    const TurnListFixture meeting;
    struct Case {
        int distance;
        bool plays;
    };
    // The cases sit on the limit: 4 pixels still count as a click, 5 make a drag. The move is
    // vertical, so it cannot reach a neighbouring word on the same line.
    for (const Case& c : std::vector<Case>{{0, true}, {4, true}, {5, false}}) {
        ShownList shown;
        shown.list->update(meeting.content());
        // T00 is the first turn of row 0, so word 3 of the row is also word 3 of T00, whose start
        // is the time expected below.
        const QPoint from = shown.wordPoint(0, 3);
        QWidget* viewport = shown.table().viewport();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport, from + QPoint(0, c.distance));
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, from + QPoint(0, c.distance));
        if (c.plays) {
            EXPECT_EQ(shown.played, std::vector<double>{meeting.words.at("T00").at(3).start}) << c.distance;
        } else {
            EXPECT_TRUE(shown.played.empty()) << c.distance;
        }
        // Holds for the drag too, since the selection is made by the press, before it is known
        // whether the mouse will move.
        EXPECT_EQ(shown.table().selectedRows(), std::set<int>{0}) << "the press selects its row";
    }
}

TEST(TurnTableView, InEditingModeADragChoosesTheWordsWithinItsRow) {
    const TurnListFixture meeting;
    struct Case {
        std::string name;
        int releaseRow;
        std::size_t releaseWord;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> reported;
    };
    // Each report of words reads "row: first-last extend". A release in row 1 must not carry the
    // range there, so it stays at the pressed word as 3-3 in row 0. A Ctrl-click begins and ends
    // without choosing any words.
    const std::vector<Case> cases{
        {"word 3 to 7", 0, 7, Qt::NoModifier, {"begin 0", "0: 3-7 0", "end"}},
        {"into another row", 1, 0, Qt::NoModifier, {"begin 0", "0: 3-3 0", "end"}},
        {"Shift-click", 0, 3, Qt::ShiftModifier, {"begin 1", "0: 3-3 1", "end"}},
        {"Ctrl-click", 0, 3, Qt::ControlModifier, {"begin 0", "end"}},
    };
    for (const Case& c : cases) {
        ShownList shown;
        shown.list->update(meeting.content());
        shown.list->setEditingWords(true);
        std::vector<std::string> reported;
        // The three hooks write into one vector, so the comparison also checks their order: begin,
        // then the words, then end.
        shown.table().onEditClickBegan = [&](bool extend) { reported.push_back("begin " + std::to_string(extend)); };
        shown.table().onEditClickEnded = [&] { reported.push_back("end"); };
        shown.table().onWordEditClick = [&](int row, std::size_t first, std::size_t last, bool extend) {
            reported.push_back(std::to_string(row) + ": " + std::to_string(first) + "-" + std::to_string(last) + " " +
                               std::to_string(extend));
        };
        const QPoint from = shown.wordPoint(0, 3);
        // Both points are worked out before the press, so a change of layout during the drag
        // cannot move the target.
        const QPoint to = shown.wordPoint(c.releaseRow, c.releaseWord);
        QWidget* viewport = shown.table().viewport();
        QTest::mousePress(viewport, Qt::LeftButton, c.modifiers, from);
        QTest::mouseMove(viewport, to);
        QTest::mouseRelease(viewport, Qt::LeftButton, c.modifiers, to);
        EXPECT_EQ(reported, c.reported) << c.name;
        // In editing mode a click chooses a word for the field, so it must not start playback as
        // it does otherwise.
        EXPECT_TRUE(shown.played.empty()) << c.name;
    }
}

// The titles of a menu's items, with "(off)" after a disabled one.
std::vector<std::string> titlesOf(const QMenu* menu) {
    std::vector<std::string> titles;
    // No menu at all gives an empty list, as a menu without items would. Tests that need the
    // difference compare the pointer itself.
    if (!menu) return titles;
    for (const QAction* item : menu->actions()) {
        titles.push_back(item->text().toStdString() + (item->isEnabled() ? "" : " (off)"));
    }
    return titles;
}

TEST(TurnTableViewMenu, OffersTheRevertOfAFixedWordWithTheHeardTextCleaned) {
    TurnListFixture meeting;
    // Changes the meeting's own word. The content reads the words in place, so the list made below
    // shows it as fixed.
    ReviewWord& fixed = meeting.words.at("T00").at(3);
    fixed.fix = TranscriptWordFix{};
    // The range is half-open: from 3 up to but not including 4 covers just this word.
    fixed.fix->first = 3;
    fixed.fix->end = 4;
    // The extra spaces are deliberate: the menu title must trim the ends and shrink the inner run
    // to one space, giving "cooper netties".
    fixed.fix->heard = "  cooper   netties ";
    fixed.fix->kind = TranscriptWordFixKind::term;
    fixed.revertible = true;
    for (const bool editable : {true, false}) {
        ShownList shown;
        TurnListContent content = meeting.content();
        content.editable = editable;
        shown.list->update(std::move(content));
        std::vector<WordRef> reverted;
        shown.list->onRevertFix = [&](const WordRef& word) { reverted.push_back(word); };
        std::unique_ptr<QMenu> menu = shown.table().menuFor(shown.tableWordPoint(0, 3));
        if (!editable) {
            EXPECT_EQ(menu, nullptr) << "no revert on a row that cannot be edited";
            continue;
        }
        ASSERT_EQ(titlesOf(menu.get()), std::vector<std::string>{"Revert to \u201Ccooper netties\u201D"});
        // The report names the word by its reference, which lets the receiver find the fix without
        // knowing the row.
        menu->actions()[0]->trigger();
        EXPECT_EQ(reverted, std::vector<WordRef>{fixed.ref});
    }
}

TEST(TurnTableViewMenu, AwayFromTheWordsOnlyTheRestoreItemsShow) {
    const TurnListFixture meeting;
    ShownList shown;
    shown.list->update(meeting.content());
    std::vector<std::string> restored;
    shown.list->onRestoreDeleted = [&](const std::string& segmentID) { restored.push_back(segmentID); };
    // An offer without a refusal is set for every word, so the split's absence off the words comes
    // from the place clicked and not from a missing offer.
    shown.table().splitOffer = [](int, const ReviewWord& word, std::size_t) {
        return TurnTableView::SplitOffer{std::make_shared<const SplitChoice>(ReviewSplitRequest{.word = word.ref}),
                                         std::nullopt};
    };
    TurnTextView* text = shown.cell(0)->bodyText();
    // Word indexes run through the whole row, so the last one is the sum of its turns' words less
    // one: 7 + 8 + 4 - 1 = 18.
    const QRectF last = *text->rectOfWord(meeting.words.at("T00").size() + meeting.words.at("T01").size() +
                                          meeting.words.at("T02").size() - 1);
    // Two pixels inside the right edge at the height of the last word. This is still on the text
    // view but behind the line's end, which the assertion below confirms.
    const QPoint pastTheLine = text->mapTo(shown.table().viewport(), QPoint(text->width() - 2, last.center().y()));
    ASSERT_FALSE(text->wordIndex(QPointF(text->mapFrom(shown.table().viewport(), pastTheLine)))) << "off the words";

    EXPECT_EQ(shown.table().menuFor(shown.table().tablePoint(pastTheLine)), nullptr) << "nothing to restore";

    // 45 characters exceed what the title shows. It keeps 39 and adds an ellipsis, 40 in all.
    const std::string longText(45, 'x');
    // The deleted words belong to T01, the middle turn of row 0, so the menu has to ask about
    // every turn of the row and not just the first.
    shown.list->deletedWords = [&](const std::string& turnID) {
        if (turnID == "T01") return std::vector<ReviewDeletedWords>{{"seg-T01", longText, 5}};
        return std::vector<ReviewDeletedWords>{};
    };
    std::unique_ptr<QMenu> menu = shown.table().menuFor(shown.table().tablePoint(pastTheLine));
    ASSERT_EQ(titlesOf(menu.get()),
              std::vector<std::string>{"Restore Deleted \u201C" + std::string(39, 'x') + "\u2026\u201D"});
    // The report names the segment and not the turn, since it is the segment that gets restored.
    menu->actions()[0]->trigger();
    EXPECT_EQ(restored, std::vector<std::string>{"seg-T01"});

    EXPECT_EQ(titlesOf(shown.table().menuFor(shown.tableWordPoint(0, 2)).get()),
              (std::vector<std::string>{"Restore Deleted \u201C" + std::string(39, 'x') + "\u2026\u201D",
                                        "Split Turn Here"}))
        << "on a word the split follows";
}

TEST(TurnTableViewMenu, ARefusedSplitShowsDisabledWithTheRefusalAsItsToolTip) {
    const TurnListFixture meeting;
    ShownList shown;
    shown.list->update(meeting.content());
    std::vector<WordRef> chosen;
    shown.table().onSplitChosen = [&](const std::shared_ptr<const SplitChoice>& choice) {
        chosen.push_back(choice->request.word);
    };
    struct Case {
        std::optional<std::string> refusal;
        std::string title;
        QString toolTip;
    };
    const std::vector<Case> cases{
        {"Wait until the relabelling ends.", "Split Turn Here (off)", QStringLiteral("Wait until the relabelling ends.")},
        {std::nullopt, "Split Turn Here",
         QStringLiteral("The turn splits before this word; the second part keeps the speaker until you change it.")},
    };
    for (const Case& c : cases) {
        // The offer is replaced for each case, and the table asks for it anew when the next menu
        // is built.
        shown.table().splitOffer = [&](int, const ReviewWord& word, std::size_t) {
            return TurnTableView::SplitOffer{std::make_shared<const SplitChoice>(ReviewSplitRequest{.word = word.ref}),
                                             c.refusal};
        };
        std::unique_ptr<QMenu> menu = shown.table().menuFor(shown.tableWordPoint(0, 4));
        ASSERT_EQ(titlesOf(menu.get()), std::vector<std::string>{c.title});
        EXPECT_EQ(menu->actions()[0]->toolTip(), c.toolTip);
        // Triggered in both cases on purpose. A disabled QAction does not emit its signal, so the
        // refused case must add nothing to `chosen`.
        menu->actions()[0]->trigger();
    }
    EXPECT_EQ(chosen, std::vector<WordRef>{meeting.words.at("T00").at(4).ref}) << "only the offer not refused splits";

    shown.list->setEditingWords(true);
    EXPECT_EQ(shown.table().menuFor(shown.tableWordPoint(0, 4)), nullptr) << "no split while editing words";
}

TEST(TurnListViewPlaying, AnswersWhetherThePlayingWordMoved) {
    const TurnListFixture meeting;
    ShownList shown;
    shown.list->update(meeting.content());
    const std::vector<ReviewWord>& words = meeting.words.at("T01");
    // The playing word is counted within the row, so the words of T00 come first: word 2 of T01 is
    // 7 + 2 = 9.
    const std::size_t before = meeting.words.at("T00").size();

    // A hundredth of a second past the start falls inside the word, so the result does not hang on
    // how an exact boundary is treated.
    EXPECT_TRUE(shown.list->showPlaying("T01", words[2].start + 0.01));
    EXPECT_EQ(shown.list->playingWord(), before + 2);
    EXPECT_TRUE(shown.cell(0)->isPlayingTurn());
    EXPECT_EQ(shown.cell(0)->bodyText()->playingWord(), before + 2);
    // The return value says whether the word changed, not whether one is playing. The time moved
    // on, but the word is the same.
    EXPECT_FALSE(shown.list->showPlaying("T01", words[2].start + 0.02)) << "the same word";
    EXPECT_TRUE(shown.list->showPlaying("T01", words[3].start + 0.01)) << "the next word";
    EXPECT_TRUE(shown.list->showPlaying("T03", meeting.words.at("T03")[0].start)) << "another row";
    // The old row's cell has to lose its mark when the new one gains it, or two rows would look as
    // if they were playing.
    EXPECT_FALSE(shown.cell(0)->isPlayingTurn());
    EXPECT_TRUE(shown.cell(1)->isPlayingTurn());

    EXPECT_TRUE(shown.list->showPlaying(std::nullopt, 10000)) << "past the end: the highlight goes";
    // The highlight is already gone, so asking again reports no change.
    EXPECT_FALSE(shown.list->showPlaying(std::nullopt, 10000));
    EXPECT_FALSE(shown.cell(1)->isPlayingTurn());
    EXPECT_FALSE(shown.list->playingParagraphID());
}

TEST(TurnListViewPlaying, ScrollsToThePlayingWordOfATallRowWith24PixelsAround) {
    const TurnListFixture meeting;
    // A small window, so that the joined row can be taller than the view. A row that fits would be
    // scrolled to as a whole.
    ShownList shown(360, 140);
    TurnListContent content = meeting.content();
    std::vector<ReviewParagraph> paragraphs = meeting.paragraphs;
    // Six joins are what it takes for T12, the turn played below, to lie inside row 1.
    for (int i = 0; i < 6; ++i) paragraphs = joined(std::move(paragraphs), 1);  // row 1: T03 to T14
    content.paragraphs = paragraphs;
    shown.list->update(std::move(content));
    // Guards the setup: if the row came to fit, the checks below would test the other way of
    // scrolling.
    ASSERT_GT(shown.table().rectOfRow(1).height(), shown.table().visibleRect().height() - 24) << "a tall row";

    const std::vector<ReviewWord>& words = meeting.words.at("T12");
    ASSERT_TRUE(shown.list->showPlaying("T12", words[3].start + 0.01));
    shown.list->scrollToPlaying();
    TurnCellView* cell = shown.cell(1);
    ASSERT_NE(cell, nullptr);
    // Builds the word's rectangle in table coordinates from three parts: its place in the text,
    // the text's place in the cell and the row's place in the table.
    const QRect word = cell->bodyText()
                           ->rectOfWord(*shown.list->playingWord())
                           ->toAlignedRect()
                           .translated(shown.table().rectOfRow(1).topLeft() + cell->bodyText()->pos());
    const QRect visible = shown.table().visibleRect();
    EXPECT_TRUE(visible.contains(word.adjusted(0, -24, 0, 24))) << "word " << word.y() << " in " << visible.y();
    // Together with the check above this fixes the margin: 24 pixels fit above and below the word
    // and 25 do not, so one side has exactly 24 and the list scrolled just far enough.
    EXPECT_FALSE(visible.contains(word.adjusted(0, -25, 0, 25))) << "no further than needed";

    const int scrolled = shown.table().verticalScrollBar()->value();
    shown.list->scrollToPlaying();
    EXPECT_EQ(shown.table().verticalScrollBar()->value(), scrolled) << "already in view";
}

TEST(TurnListViewPlaying, ScrollsToAPlayingRowWith12PixelsAroundOnlyWhenItIsNotInView) {
    const GeneratedTurns meeting(300);
    ShownList shown;
    shown.list->update(meeting.content());
    QScrollBar* bar = shown.table().verticalScrollBar();
    // Row 100 starts far below the view, so the list has to scroll down, and the shortest way puts
    // the row at the bottom edge.
    const ReviewParagraph& far = meeting.paragraphs.at(100);
    ASSERT_TRUE(shown.list->showPlaying(far.turns[0].id, far.start()));
    shown.list->scrollToPlaying();
    const QRect row = shown.table().rectOfRow(100);
    EXPECT_EQ(shown.table().visibleRect().bottom(), row.bottom() + 12) << "scrolled down to the row and 12 more";
    ASSERT_NE(shown.cell(100), nullptr);
    // The row had no cell in view when the playing word was set, so the mark must also be applied
    // when a cell is made later.
    EXPECT_TRUE(shown.cell(100)->isPlayingTurn()) << "the cell made in view shows the mark";

    const ReviewParagraph& shownAbove = meeting.paragraphs.at(99);
    // Row 99 must already be in view with 12 pixels on both sides, or the next scroll would be
    // justified.
    ASSERT_TRUE(shown.table().visibleRect().contains(shown.table().rectOfRow(99).adjusted(0, -12, 0, 12)));
    const int scrolled = bar->value();
    shown.list->showPlaying(shownAbove.turns[0].id, shownAbove.start());
    shown.list->scrollToPlaying();
    EXPECT_EQ(bar->value(), scrolled) << "a row already in view with its margins does not scroll";
}

TEST(TurnListViewOffers, DeletedWordsAreOfferedOnlyWhileWordsCanBeEdited) {
    const TurnListFixture meeting;
    ShownList shown;
    // Every turn gets deleted words, so an empty offer in the cases below comes from the
    // conditions and not from a lack of words.
    shown.list->deletedWords = [](const std::string& turnID) {
        return std::vector<ReviewDeletedWords>{{"seg-" + turnID, "gone " + turnID, 1}};
    };
    struct Case {
        bool editable;
        bool canEditWords;
        int row;
        std::vector<std::string> offered;
    };
    // Both switches must be on, and turning off either one empties the offer. Row 99 lies past the
    // end of the meeting and must give an empty offer too.
    const std::vector<Case> cases{
        {true, true, 0, {"seg-T00", "seg-T01", "seg-T02"}},
        {false, true, 0, {}},
        {true, false, 0, {}},
        {true, true, 99, {}},
    };
    for (const Case& c : cases) {
        TurnListContent content = meeting.content();
        content.editable = c.editable;
        shown.list->update(std::move(content));
        // Set in every case because the cases share one list, and a value left from the case
        // before would carry over.
        shown.list->canEditWords = c.canEditWords;
        std::vector<std::string> offered;
        for (const ReviewDeletedWords& words : shown.list->deletedWordsOffer(c.row)) offered.push_back(words.segmentID);
        EXPECT_EQ(offered, c.offered) << c.editable << c.canEditWords << " row " << c.row;
    }
}

TEST(TurnListViewPlaying, AScrollByHandIsReportedAndTheProgramsOwnScrollIsNot) {
    const GeneratedTurns meeting(200);
    ShownList shown;
    shown.list->update(meeting.content());
    // Selecting the turn far down moves the view from the program's side, which must leave the
    // count at 0.
    shown.list->select({"G150"}, true);
    EXPECT_EQ(shown.userScrolls, 0);
    // One step of the scroll bar, the same action that a click on its arrow sends, so it counts as
    // a scroll by hand.
    shown.table().verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(shown.userScrolls, 1);
    QTest::keyClick(&shown.table(), Qt::Key_PageDown);
    EXPECT_EQ(shown.userScrolls, 2);

    const int before = shown.table().verticalScrollBar()->value();
    QWidget* viewport = shown.table().viewport();
    const QPointF at(100, 100);
    // An angle of -120 is one notch of an ordinary wheel, turned to scroll down. The pixel
    // distance is left empty, as a plain mouse sends it.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    // The wheel event also moves the scroll bar, so a list that counted both would report two.
    EXPECT_EQ(shown.userScrolls, 3) << "a wheel event is one scroll by hand";
    EXPECT_GT(shown.table().verticalScrollBar()->value(), before) << "and it scrolls";
}

TEST(TurnListViewSpeakerMenu, OpensOnlyWhileNoTextFieldOfTheWindowHasTheFocus) {
    // This test builds its own window instead of using ShownList, so it has to make the
    // application before the first widget.
    apptests::testApplication();
    apptests::useFixedLook();
    const TurnListFixture meeting;
    // The window lives on the stack and owns the layout, field and list as its children, so they
    // are deleted with it.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* list = new TurnListView(&window);
    layout->addWidget(field);
    layout->addWidget(list);
    window.resize(700, 400);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    list->update(meeting.content());
    QToolButton* popUp = dynamic_cast<TurnCellView*>(list->table().viewForRow(0, false))->speakerPopUp();
    int opened = 0;
    // Counts the opening and closes the menu at the next turn of the event loop, so an open pop-up
    // does not hold the input for the rest of the test.
    QObject::connect(popUp->menu(), &QMenu::aboutToShow, popUp->menu(), [&] {
        ++opened;
        QTimer::singleShot(0, popUp->menu(), &QMenu::close);
    });

    field->setFocus();
    // Focus can arrive late, and checking sooner could find the field without it and allow the
    // menu.
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_FALSE(TurnListView::mayOpenSpeakerMenu(*popUp));
    list->openSpeakerMenu(popUp);
    // The menu opens later than the call, so the events are processed, here twice, before
    // concluding that it stayed closed.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(opened, 0) << "typing in the field";

    list->table().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->table().hasFocus(); }));
    // The same call now succeeds since the focus is on the table. The count is still 0 directly
    // afterwards, because opening waits for the event loop.
    list->openSpeakerMenu(popUp);
    EXPECT_EQ(opened, 0) << "on the next turn of the loop";
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened == 1; }));
}

TEST(TurnListViewScreenshot, TheListLooksAsStored) {
    // The stored picture: Tests/Fixtures/AurenApp/turn-list.png.
    const TurnListFixture meeting;
    ShownList shown(640, 360);
    shown.list->update(meeting.content());
    // The picture takes in a selected row and, in another row, the playing word, so both kinds of
    // highlight are compared at once.
    shown.list->select({"T04"}, false);
    shown.list->showPlaying("T01", meeting.words.at("T01")[2].start + 0.01);
    // Lets pending layout and painting finish, so the picture is taken of the settled list.
    QCoreApplication::processEvents();
    apptests::expectLooksAsStored(shown.list->grab().toImage(), "turn-list");
}

}  // namespace TurnListViewTests
}  // namespace auren
