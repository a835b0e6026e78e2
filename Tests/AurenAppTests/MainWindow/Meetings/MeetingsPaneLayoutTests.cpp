/*
 * Drives a real Meetings pane over stored sessions and checks what its layout does: the fold at
 * 470 pixels, the least sizes, the row cells, the keys, the empty state and the buttons that
 * follow the pointer. ThreeMeetings writes its sessions before the pane's first read, and
 * HoverList adds an active window and a count of pointer moves on top of it. The pane's reads
 * finish only while the test pumps the main executor, so a test settles the fixture before it
 * looks at rows. The state texts and tool tips are checked on summaries built in memory, without a
 * pane. The last test compares both layouts with stored pictures.
 */
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowHover.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingStateTexts.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingFormat.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace MeetingsPaneLayoutTests {

using apptests::MeetingsPaneFixture;
using apptests::paneHour;

// The ids differ only in their last character, so a test that mixes up two rows fails on the id
// and not on its shape.
const std::string idA = "00000000-0000-4000-8000-00000000000A";
const std::string idB = "00000000-0000-4000-8000-00000000000B";
const std::string idC = "00000000-0000-4000-8000-00000000000C";

// The pane over three of today's meetings: A (newest), B, C.
struct ThreeMeetings {
    // The sessions must be on disk before showAndSettle, because its read lists the folder. They
    // start one, two and three hours before the fixture's noon, so the newest comes first. The
    // assertion inside showAndSettle returns from that function only: a read that times out marks
    // the test failed but does not stop it.
    ThreeMeetings() {
        fixture.meeting(idA, "Design review", 1 * paneHour);
        fixture.meeting(idB, "Standup", 2 * paneHour);
        fixture.meeting(idC, "Customer call", 3 * paneHour);
        fixture.showAndSettle();
    }
    MeetingsPane& pane() { return fixture.pane(); }
    // Gives the table row, which counts the group heading too: with the heading at 0, A is row 1,
    // B row 2 and C row 3. The id must be listed, as the optional is read without a check.
    int row(const std::string& id) { return *pane().rowIndex(id); }
    // Replaces the whole selection through the pane's reloadRows, not through clicks, so an empty
    // set clears it.
    void select(const std::set<std::string>& ids) { fixture.selectIDs(ids); }
    // Looked up again at each call, so a test does not hold on to a cell across a reload. The
    // result can be null, which revealed() counts as a row without buttons.
    MeetingRowActionsView* actions(const std::string& id) { return pane().views().rowHover->actionsCell(row(id)); }
    MeetingsPaneFixture fixture;
};

// Steps the list's width across the fold and back. Everything that depends on the layout must
// change together: the columns, the record button, the row height and the start text.
TEST(MeetingsPaneLayout, TheListFoldsBelowFourHundredSeventyPixels) {
    ThreeMeetings list;
    MeetingsPane& pane = list.pane();
    KeyTableView& table = *pane.views().table;
    QPushButton& record = *pane.views().startButton;
    int reloads = 0;
    // A model reset stands for one reload of the rows, which is how the test tells a flip of the
    // layout from a plain resize.
    QObject::connect(table.model(), &QAbstractItemModel::modelReset, [&] { ++reloads; });
    // The expected reloads count from the case before, not from a fresh pane, so the order of the
    // cases matters.
    struct Case {
        int width;
        bool narrow;
        std::string title;
        std::string toolTip;
        int reloads;
    };
    // From the wide start, 600 changes nothing, 469 folds (one reload), 300 stays folded, 470
    // unfolds (one reload) and 520 stays wide. 469 and 470 pin the limit: 470 itself is still
    // wide.
    const std::vector<Case> cases{
        {600, false, "Start Recording\u2026", "", 0},
        {469, true, "Record\u2026", "Start Recording\u2026", 1},
        {300, true, "Record\u2026", "Start Recording\u2026", 0},
        {470, false, "Start Recording\u2026", "", 1},
        {520, false, "Start Recording\u2026", "", 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.width);
        // Cleared before the resize, so the count covers this step alone.
        reloads = 0;
        // The width is that of the table's viewport, not of the pane: the helper resizes the pane
        // by the remaining difference until the viewport fits.
        ASSERT_TRUE(apptests::listAtWidth(pane, test.width));
        EXPECT_EQ(table.isColumnHidden(MeetingGridColumn::when), test.narrow);
        EXPECT_EQ(table.isColumnHidden(MeetingGridColumn::description), test.narrow);
        EXPECT_FALSE(table.isColumnHidden(MeetingGridColumn::name));
        EXPECT_FALSE(table.isColumnHidden(MeetingGridColumn::actions));
        // The actions column has the same width in both layouts, although the narrow one also puts
        // the start time there.
        EXPECT_EQ(table.columnWidth(MeetingGridColumn::actions), 92);
        EXPECT_EQ(record.text().toStdString(), test.title);
        EXPECT_EQ(record.toolTip().toStdString(), test.toolTip);
        EXPECT_EQ(pane.listState().twoLines, test.narrow);
        EXPECT_EQ(reloads, test.reloads) << "the rows reload only when the layout flips";
        const int meetingRow = list.row(idA);
        EXPECT_EQ(table.rowHeight(meetingRow), test.narrow ? MeetingsPane::twoLineRowHeight : MeetingsPane::rowHeight);
        // The short start time stands in the actions column only while the
        // When column is gone.
        EXPECT_EQ(list.actions(idA)->start()->text().isEmpty(), !test.narrow);
    }
    // However the When column is dragged, every column keeps its least width.
    for (const int dragged : {30, 1000}) {
        // The last case left the list 520 pixels wide with its When column showing. A width of
        // 1000 would push the other columns out of it, and 30 tries the opposite end.
        table.setColumnWidth(MeetingGridColumn::when, dragged);
        EXPECT_GE(table.columnWidth(MeetingGridColumn::when), MeetingsPane::minimumWhenWidth) << dragged;
        EXPECT_GE(table.columnWidth(MeetingGridColumn::name), MeetingsPane::minimumNameWidth) << dragged;
        EXPECT_GE(table.columnWidth(MeetingGridColumn::description), MeetingsPane::minimumDescriptionWidth) << dragged;
    }
    reloads = 0;
    // A fractional width just under the limit must fold too; rounded up to 470 it would stay wide.
    // The second call with the same width must not reload again, so the count stays at 1 over both
    // calls.
    pane.fitList(469.5);
    EXPECT_TRUE(pane.listState().twoLines);
    EXPECT_EQ(record.text().toStdString(), "Record\u2026");
    pane.fitList(469.5);
    EXPECT_EQ(reloads, 1);
}

// Asks for a pane only 60 pixels high. It has to be shown and its events processed first, since
// the table gets its real height from the layout.
TEST(MeetingsPaneLayout, TheListNeverGetsShorterThanTwoHundredPixels) {
    ThreeMeetings list;
    MeetingsPane& pane = list.pane();
    pane.resize(600, 60);
    static_cast<QWidget&>(pane).show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pane));
    QCoreApplication::processEvents();
    EXPECT_GE(pane.views().table->height(), MeetingsPane::minimumListHeight);
}

TEST(MeetingsPaneLayout, TheRowCellsShowTheMeetingAndItsActions) {
    ThreeMeetings list;
    ASSERT_TRUE(apptests::listAtWidth(list.pane(), 600));
    MeetingRowActionsView* actions = list.actions(idB);
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->enabled.contains(MeetingRowActionsView::Kind::open));
    EXPECT_TRUE(actions->enabled.contains(MeetingRowActionsView::Kind::copyPath));
    EXPECT_TRUE(actions->openButton()->isEnabled());
    EXPECT_EQ(actions->openButton()->accessibleName().toStdString(), "Open Standup");
    EXPECT_EQ(actions->moreButton()->accessibleName().toStdString(), "More actions for Standup");

    // Collects each action with the id the pane reports, so both can be compared at once.
    std::vector<std::pair<MeetingRowActionsView::Kind, std::string>> chosen;
    list.pane().onRowAction = [&](MeetingRowActionsView::Kind kind, const std::string& id) {
        chosen.emplace_back(kind, id);
    };
    // Nothing is selected here, so the id B can only come from the cell whose button was used.
    actions->openClicked();
    EXPECT_EQ(chosen, (std::vector<std::pair<MeetingRowActionsView::Kind, std::string>>{
                          {MeetingRowActionsView::Kind::open, idB}}))
        << "a row's action acts on its own meeting, not on the selection";
    // Using a row's button must not select that row, so the actions for the selection stay
    // disabled until the click further down.
    EXPECT_FALSE(list.pane().views().selectionActions->isEnabled());

    // A click on a text cell reaches the table beneath it and selects the row.
    KeyTableView& table = *list.pane().views().table;
    // The rectangle is in viewport coordinates, the same ones the click below uses. It is valid
    // only while the When column shows, which is why the list was made 600 pixels wide.
    const QRect when = table.visualRect(table.model()->index(list.row(idC), MeetingGridColumn::when));
    ASSERT_TRUE(when.isValid());
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, when.topLeft() + QPoint(10, 10));
    EXPECT_EQ(list.pane().selectedSessionIDs(), (std::vector<std::string>{idC}));
    EXPECT_TRUE(list.pane().views().selectionActions->isEnabled());
}

// Sends the same kinds of keys first without a selection and then with one, recording what is
// opened, renamed or refused with a beep.
TEST(MeetingsPaneLayout, KeysActOnlyOnASelectedMeeting) {
    ThreeMeetings list;
    MeetingsPane& pane = list.pane();
    KeyTableView& table = *pane.views().table;
    std::vector<std::string> opened;
    std::vector<std::string> renamed;
    int beeps = 0;
    pane.onOpen = [&](const SessionSummary& meeting) { opened.push_back(meeting.id); };
    pane.onBeginRename = [&](const SessionSummary& meeting) { renamed.push_back(meeting.id); };
    pane.beep = [&] { ++beeps; };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // The keypad's Enter arrives with its own modifier, so it is listed apart from Return. The two
    // ways to delete are here only for the empty selection; the next test covers them with
    // meetings selected.
    const std::vector<Key> keys{{Qt::Key_R, Qt::ControlModifier},
                                {Qt::Key_Return, Qt::NoModifier},
                                {Qt::Key_Enter, Qt::KeypadModifier},
                                {Qt::Key_Delete, Qt::NoModifier},
                                {Qt::Key_Backspace, Qt::ControlModifier}};
    list.select({});
    for (const auto& key : keys) QTest::keyClick(&table, key.key, key.modifiers);
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(renamed.empty());
    EXPECT_EQ(beeps, 0) << "with no selection the keys do nothing at all";
    EXPECT_TRUE(pane.selectedSessionIDs().empty());

    // With B selected, Return opens it and Ctrl+R renames it, once each.
    list.select({idB});
    QTest::keyClick(&table, Qt::Key_Return);
    QTest::keyClick(&table, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(opened, (std::vector<std::string>{idB}));
    EXPECT_EQ(renamed, (std::vector<std::string>{idB}));

    // Space and the arrows are the table's own.
    table.setCurrentIndex(table.model()->index(list.row(idB), 0));
    // Arrows move from the current index, which is why it was put on B first: Down goes from row 2
    // to row 3 (C), and Up goes back to B.
    QTest::keyClick(&table, Qt::Key_Down);
    EXPECT_EQ(pane.selectedSessionIDs(), (std::vector<std::string>{idC}));
    QTest::keyClick(&table, Qt::Key_Up);
    EXPECT_EQ(pane.selectedSessionIDs(), (std::vector<std::string>{idB}));
    // None of these three may open a meeting or beep, so the one opening from Return above remains
    // the only one.
    QTest::keyClick(&table, Qt::Key_Space);
    QTest::keyClick(&table, Qt::Key_Left);
    QTest::keyClick(&table, Qt::Key_Right);
    EXPECT_EQ(opened.size(), 1U);
    EXPECT_EQ(beeps, 0);
}

// Checks that deleting is handed to the request's perform callback, and only for a selection of
// exactly one meeting.
TEST(MeetingsPaneLayout, DeleteAsksTheOwnerToDeleteTheOneSelectedMeeting) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Design review", 1 * paneHour);
    fixture.meeting(idB, "Standup", 2 * paneHour);
    std::vector<std::string> deleted;
    auto request = fixture.request();
    // The callback has to be replaced before a pane is built from the request, so this test makes
    // its own pane instead of using the fixture's.
    request.perform = [&](MeetingsPaneAction action, const SessionSummary& meeting) {
        if (action == MeetingsPaneAction::deleteMeeting) deleted.push_back(meeting.id);
    };
    // Declared after the fixture, so it is destroyed first, while the fixture's executor and timer
    // still exist.
    MeetingsPane pane(request);
    int beeps = 0;
    pane.beep = [&] { ++beeps; };
    pane.sectionDidShow();
    // The fixture's settle() watches only the fixture's own pane, so the wait is written out here.
    // Three rows are the group heading and the two meetings.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        fixture.main().runUntilIdle();
        return !pane.loading() && pane.rows().size() == 3;
    }));
    KeyTableView& table = *pane.views().table;
    // Without a selection the key neither deletes nor beeps; the single beep counted at the end
    // comes from the selection of two.
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_TRUE(deleted.empty());
    pane.reloadRows({idB}, false);
    QTest::keyClick(&table, Qt::Key_Delete);
    EXPECT_EQ(deleted, (std::vector<std::string>{idB}));
    // Two selected meetings are refused with a beep, and the list of deletions keeps its one
    // entry.
    pane.reloadRows({idA, idB}, false);
    QTest::keyClick(&table, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(deleted.size(), 1U) << "several meetings are not deleted one by one";
    EXPECT_EQ(beeps, 1);
    pane.sectionDidHide();
}

// A meeting that failed counts as over, so a new one may start from it; one that is starting,
// active or finishing blocks the start.
TEST(MeetingsPaneLayout, TheEmptyStateStartsARecordingOnlyWhenNoneIsUnderWay) {
    const Date since = dateFromUnixSeconds(apptests::paneNow);
    struct Case {
        std::string name;
        MeetingState state;
        bool starts;
    };
    const std::vector<Case> cases{
        {"idle", MeetingState::Idle{}, true},
        {"failed", MeetingState::Failed{std::nullopt, "The microphone is busy."}, true},
        {"starting", MeetingState::Starting{idA, since, std::nullopt}, false},
        {"active", MeetingState::Active{idA, RecorderStatus{}}, false},
        {"finishing", MeetingState::Finishing{idA, std::nullopt}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new fixture for each case keeps an earlier state from leaking into the next. No
        // meeting is written, so the pane has nothing to list and its empty view is the one in
        // use.
        MeetingsPaneFixture fixture;
        int started = 0;
        fixture.pane().listState().onStartRecording = [&] { ++started; };
        fixture.showAndSettle();
        // The state is set after the first read has settled, and the second settle runs whatever
        // that change queued.
        fixture.pane().updateMeetingState(test.state);
        ASSERT_TRUE(fixture.settle());
        SectionEmptyView& empty = *fixture.pane().views().emptyView;
        // The action is set in every state, also while a recording is under way. Calling it shows
        // that the start is refused then.
        ASSERT_TRUE(empty.onAction);
        empty.onAction();
        EXPECT_EQ(started, test.starts ? 1 : 0);
    }
}

// Fills only what the text tests need and touches no disk. The byte count must match the one from
// which the tool tip test builds its size text.
SessionSummary summaryOf(SessionState state) {
    SessionSummary summary;
    summary.id = idA;
    summary.name = "Weekly sync";
    summary.state = state;
    summary.bytes = 310'000'000;
    return summary;
}

TEST(MeetingStateTexts, EveryStateHasItsText) {
    struct Case {
        SessionState state;
        bool audioDeleted;
        std::string text;
    };
    // The table is written by hand, so a new state needs its own row here. The last row shows that
    // deleted audio adds a note to the text of a saved meeting.
    const std::vector<Case> cases{
        {SessionState::recording, false, "Recording"},
        {SessionState::processing, false, "Processing"},
        {SessionState::interrupted, false, "Interrupted"},
        {SessionState::complete, false, "Saved"},
        {SessionState::audioOnly, false, "Audio only"},
        {SessionState::transcriptionIncomplete, false, "Transcript incomplete"},
        {SessionState::incomplete, false, "Incomplete"},
        {SessionState::failed, false, "Failed"},
        {SessionState::recovered, false, "Recovered"},
        {SessionState::damaged, false, "Damaged"},
        {SessionState::complete, true, "Saved \u00B7 no audio"},
    };
    for (const auto& test : cases) {
        SessionSummary summary = summaryOf(test.state);
        summary.audioDeleted = test.audioDeleted;
        EXPECT_EQ(MeetingStateTexts::stateText(summary), test.text);
    }
}

TEST(MeetingStateTexts, TheRowToolTipNamesTheStoredNameTheStateAndWhatReturnDoes) {
    // Formatted by the same function the tool tip's size is compared with, so a change of the
    // number format does not break this test.
    const std::string size = MeetingFormat::size(310'000'000);
    SessionSummary own = summaryOf(SessionState::complete);

    // The record carries the same transcript id as the meeting, and the meeting's own name is
    // marked as a default one. The assertion below makes sure that the written title is really
    // displayed before the tool tip is checked.
    SessionSummary generated = summaryOf(SessionState::complete);
    generated.name = "Meeting 10 June";
    generated.nameSource = MeetingNameSource::defaultName;
    generated.transcriptID = "t1";
    MeetingSummaryRecord record;
    record.transcriptID = "t1";
    record.title = "Budget for the autumn";
    generated.generatedSummary = record;
    ASSERT_EQ(generated.displayTitle(), "Budget for the autumn");

    SessionSummary labelling = summaryOf(SessionState::complete);
    labelling.speakerState = SpeakerLabelState::failed;
    labelling.labelMessage = "Speaker labels failed.";
    // Keeps the failure message but changes the state to labelled: the message may appear only
    // while the labels have failed, not merely because it is there.
    SessionSummary labelled = labelling;
    labelled.speakerState = SpeakerLabelState::labelled;

    struct Case {
        std::string name;
        SessionSummary summary;
        bool isLive;
        std::string toolTip;
    };
    const std::string open = "Double-click or press Return to open. Press Ctrl+R to rename.";
    const std::string watch = "Double-click or press Return to watch the live transcript.";
    // The line about Return depends on both the state and whether the meeting is live. A damaged
    // meeting gets no such line, yet a live one in the same state offers to watch the transcript.
    const std::vector<Case> cases{
        {"own name", own, false, "Saved \u00B7 " + size + " on disk\n" + open},
        {"generated title", generated, false,
         "Named \u201CMeeting 10 June\u201D; the title was written by the local model from the transcript.\nSaved "
         "\u00B7 " + size + " on disk\n" + open},
        {"live and damaged", summaryOf(SessionState::damaged), true, "Damaged \u00B7 " + size + " on disk\n" + watch},
        {"damaged", summaryOf(SessionState::damaged), false, "Damaged \u00B7 " + size + " on disk"},
        {"labels failing", labelling, false,
         "Saved \u00B7 " + size + " on disk\n" + open + "\nSpeaker labels failed."},
        {"labelled", labelled, false, "Saved \u00B7 " + size + " on disk\n" + open},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(MeetingStateTexts::toolTip(test.summary, test.isLive), test.toolTip);
    }
}

// ---- The action buttons under the pointer (the real X pointer) ----

// Counts the pointer's moves the list's viewport receives.
struct MoveCounter : QObject {
    int moves = 0;
    // Returning false passes the event on, so the list still handles the moves that are counted
    // here.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseMove) ++moves;
        return false;
    }
};

// An active window with its list 600 pixels wide, thus in the wide layout, and the pointer outside
// it. The checks here are expectations because a fatal assertion returns, which a constructor does
// not allow.
struct HoverList : ThreeMeetings {
    HoverList() {
        // The pointer is parked in the corner before the window is placed at 300, 200, so that no
        // row starts out under it.
        QCursor::setPos(0, 0);
        pane().move(300, 200);
        EXPECT_TRUE(apptests::listAtWidth(pane(), 600));
        pane().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane()));
        pane().views().table->viewport()->installEventFilter(&counter);
    }
    // Runs while the counter and the pane both still exist: the counter goes next, and the pane
    // only afterwards with the base.
    ~HoverList() { pane().views().table->viewport()->removeEventFilter(&counter); }
    // A point near the row's top left corner rather than its middle: 20 pixels into the first
    // column and 10 below the row's top, in viewport coordinates.
    QPoint centreOf(const std::string& id) {
        const KeyTableView& table = *pane().views().table;
        return QPoint(table.columnViewportPosition(0) + 20, table.rowViewportPosition(row(id)) + 10);
    }
    // Moves the pointer over the meeting's row and waits for the move.
    bool pointAt(const std::string& id) {
        // Read before the pointer moves, so that only a move that arrives afterwards ends the
        // wait.
        const int before = counter.moves;
        QTest::mouseMove(pane().views().table->viewport(), centreOf(id));
        return QTest::qWaitFor([&] { return counter.moves > before; }, 5000);
    }
    // Waits for the hover state instead of the counter, since a pointer that has left the list
    // sends it no further moves.
    bool pointAway() {
        QCursor::setPos(0, 0);
        return QTest::qWaitFor([&] { return !pane().views().rowHover->pointerRow().has_value(); }, 5000);
    }
    // Lists the ids in the order A, B, C, whatever was selected or pointed at first, so results
    // compare directly. It asks whether the buttons were hidden, not whether they are on the
    // screen.
    std::vector<std::string> revealed() {
        std::vector<std::string> ids;
        for (const auto& id : {idA, idB, idC}) {
            if (MeetingRowActionsView* cell = actions(id); cell != nullptr && !cell->stack()->isHidden()) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    MoveCounter counter;
};

TEST(MeetingsPaneHover, TheButtonsShowUnderThePointerAndOnTheOnlySelectedRow) {
    HoverList list;
    // With two rows selected neither counts as the only one, so the selection reveals nothing and
    // the pointer alone decides.
    list.select({idA, idB});
    ASSERT_TRUE(list.pointAway());
    EXPECT_TRUE(list.revealed().empty()) << "two selected rows and the pointer over neither";

    ASSERT_TRUE(list.pointAt(idB));
    EXPECT_EQ(list.revealed(), (std::vector<std::string>{idB}));
    ASSERT_TRUE(list.pointAt(idC));
    EXPECT_EQ(list.revealed(), (std::vector<std::string>{idC}));

    // The pointer still rests on C while A becomes the only selected row, so both show their
    // buttons for different reasons.
    list.select({idA});
    EXPECT_EQ(list.revealed(), (std::vector<std::string>{idA, idC}));
    ASSERT_TRUE(list.pointAway());
    EXPECT_EQ(list.revealed(), (std::vector<std::string>{idA})) << "the selected row keeps its buttons";
    EXPECT_TRUE(list.actions(idB)->start()->isHidden()) << "the wide layout has no start text";
}

TEST(MeetingsPaneHover, ThePointerOverAnyCellOfARowRevealsIt) {
    HoverList list;
    list.select({});
    ASSERT_TRUE(list.pointAway());
    KeyTableView& table = *list.pane().views().table;
    for (const int column : {MeetingGridColumn::when, MeetingGridColumn::description, MeetingGridColumn::name}) {
        SCOPED_TRACE(column);
        // Each column is tried on a different row: When on B, description on C, name on A. A row
        // left revealed by the step before would therefore fail the check.
        const std::string& id =
            column == MeetingGridColumn::name ? idA : (column == MeetingGridColumn::when ? idB : idC);
        const int before = list.counter.moves;
        const QPoint inside(table.columnViewportPosition(column) + 30, table.rowViewportPosition(list.row(id)) + 12);
        QTest::mouseMove(table.viewport(), inside);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list.counter.moves > before; }, 5000))
            << "the move over the cell reaches the list";
        EXPECT_EQ(list.revealed(), (std::vector<std::string>{id}));
    }
}

// The selection is cleared, so only the pointer could reveal a row, and the window's being
// inactive is the one thing that differs from the tests above.
TEST(MeetingsPaneHover, AnInactiveWindowRevealsNothing) {
    HoverList list;
    list.select({});
    ASSERT_TRUE(list.pointAway());
    QWidget other;
    // Placed to the right of the pane, so that it takes the activation without covering the row
    // pointed at next.
    other.setGeometry(1100, 100, 120, 120);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(list.pane().windowHandle()->isActive());

    // The move still has to reach the list; otherwise the empty result would only show that the
    // pointer never arrived.
    ASSERT_TRUE(list.pointAt(idB));
    EXPECT_TRUE(list.revealed().empty());
    other.close();
}

// ---- The stored pictures ----

TEST(MeetingsPaneScreenshot, TheWideAndTheNarrowListLookAsStored) {
    // The application must exist and the look be fixed before any pane is built, or the widgets
    // could take on the machine's own style.
    apptests::testApplication();
    apptests::useFixedLook();
    struct Case {
        int width;
        std::string picture;
    };
    // The widths are the two sides of the fold, one pixel apart, so the pictures differ by the
    // layout and hardly by the size.
    for (const auto& test : std::vector<Case>{{470, "meetings-wide"}, {469, "meetings-narrow"}}) {
        SCOPED_TRACE(test.picture);
        ThreeMeetings list;
        list.select({idB});
        list.pane().move(300, 200);
        ASSERT_TRUE(apptests::listAtWidth(list.pane(), test.width));
        // No row is under the pointer: only the selected row shows its buttons.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
        // The pointer's move takes effect only when its events come in, so the picture waits until
        // no row is under it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list.pane().views().rowHover->pointerRow(); }, 30000));
        // A focused widget may draw itself differently, and where the focus lands is not part of
        // the picture. The events are then processed so that the change is drawn before the grab.
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        QCoreApplication::processEvents();
        // The stored pictures: Tests/Fixtures/AurenApp/meetings-wide.png and
        // meetings-narrow.png.
        apptests::expectLooksAsStored(list.pane().grab().toImage(), test.picture);
    }
}

}  // namespace MeetingsPaneLayoutTests
}  // namespace auren
