/*
 * Drives a meetings pane through whole read cycles and checks its rows, search, selection, order
 * and repeated reads. The fixture stores meetings with an age, so a larger value means an older
 * meeting, and it counts the reads of the list. Tests that need a pane in the middle of a read
 * hold that read at a gate, act, open the gate and settle; tests about repeated reads advance a
 * manual timer instead of waiting. Expected rows write group titles in square brackets, and
 * meetings run from newest to oldest within the list unless one is being recorded.
 */
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "Support/LockHolderProcess.hpp"
#include "Support/SessionFolders.hpp"

namespace auren {
namespace MeetingsPaneTests {

using apptests::MeetingsPaneFixture;
using apptests::paneDay;
using apptests::paneHour;

const std::string idA = "00000000-0000-4000-8000-00000000000A";
const std::string idB = "00000000-0000-4000-8000-00000000000B";
const std::string idC = "00000000-0000-4000-8000-00000000000C";
const std::string idD = "00000000-0000-4000-8000-00000000000D";

std::string text(const QLabel* label) { return label->text().toStdString(); }

TEST(MeetingsPane, WithoutMeetingsOffersARecordingAndTellsTheDiskUse) {
    struct Case {
        std::optional<std::int64_t> freeBytes;
        bool canStart;
        std::string footer;
    };
    // Sizes are in decimal gigabytes: 120,500,000,000 bytes divided by 1,000,000,000 gives 120.5.
    // Without a free size the footer drops that part together with its separating dot.
    const std::vector<Case> cases{
        {120'500'000'000, true, "Meetings use 0.0 GB \u00B7 120.5 GB free"},
        {std::nullopt, false, "Meetings use 0.0 GB"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.footer);
        MeetingsPaneFixture fixture;
        fixture.freeBytes = test.freeBytes;
        if (test.canStart) fixture.pane().listState().onStartRecording = [] {};
        fixture.showAndSettle();

        const auto& views = fixture.pane().views();
        EXPECT_FALSE(views.emptyView->isHidden());
        EXPECT_EQ(views.emptyView->titleLabel()->text().toStdString(), "No meetings yet");
        EXPECT_EQ(views.emptyView->button()->text().toStdString(), "Start Recording\u2026");
        EXPECT_FALSE(views.emptyView->button()->isHidden());
        EXPECT_EQ(views.emptyView->button()->isEnabled(), test.canStart);
        // With no meetings the empty view's button takes the place of the pane's own start button,
        // so only one of the two is visible.
        EXPECT_TRUE(views.startButton->isHidden());
        EXPECT_EQ(text(views.footer), test.footer);
        EXPECT_TRUE(fixture.pane().rows().empty());
    }
}

TEST(MeetingsPane, TheSearchKeepsMeetingsWithEveryWordIgnoringCaseAndAccents) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Anna budget", 1 * paneHour);
    fixture.meeting(idB, "Anna standup", 2 * paneHour);
    fixture.meeting(idC, "Budget review", 3 * paneHour);
    fixture.meeting(idD, "anna weekly", 4 * paneHour);
    fixture.showAndSettle();
    struct Case {
        std::string query;
        std::vector<std::string> shown;
        std::optional<std::string> emptyText;
    };
    // A meeting has to contain all words, in any order: "budget anna" keeps "Anna budget", but not
    // "Anna standup", which lacks the first word, nor "Budget review", which lacks the second. The
    // shown names stay in list order, newest first, and the last case shows that an empty query
    // brings the full list back.
    const std::vector<Case> cases{
        {"xyz", {}, "No meetings match \u201Cxyz\u201D."},
        {"Anna budget", {"Anna budget"}, std::nullopt},
        {"budget anna", {"Anna budget"}, std::nullopt},
        {"ANNA", {"Anna budget", "Anna standup", "anna weekly"}, std::nullopt},
        {"\u00C1nna", {"Anna budget", "Anna standup", "anna weekly"}, std::nullopt},
        {"", {"Anna budget", "Anna standup", "Budget review", "anna weekly"}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.query);
        // The filter works at once on the rows already read, so nothing has to settle before the
        // results are compared.
        fixture.pane().views().search->setText(QString::fromStdString(test.query));
        std::vector<std::string> shown;
        for (const auto& session : fixture.pane().shownSessions()) shown.push_back(session.name);
        EXPECT_EQ(shown, test.shown);
        const auto& views = fixture.pane().views();
        EXPECT_EQ(!views.emptyView->isHidden(), test.emptyText.has_value());
        if (test.emptyText) {
            EXPECT_EQ(views.emptyView->textLabel()->text().toStdString(), *test.emptyText);
            // A search without a match shows only its sentence. The title and the button belong to
            // the state in which there are no meetings at all.
            EXPECT_TRUE(views.emptyView->button()->isHidden());
            EXPECT_TRUE(views.emptyView->titleLabel()->isHidden());
        }
        // Unlike an empty list, a search that finds nothing leaves the start button in place.
        EXPECT_FALSE(views.startButton->isHidden());
    }
    EXPECT_EQ(fixture.reads(), 1) << "a search reads nothing from the disk";
}

TEST(MeetingsPaneRead, TwoRefreshesDuringAReadMakeExactlyOneMoreRead) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Standup", paneHour);
    // The gate has to be set before the section shows, because it holds the next read to start.
    const auto gate = fixture.holdNextRead();
    fixture.pane().sectionDidShow();
    fixture.main().runUntilIdle();
    // Blocks until the read has reached the gate. Without this the refreshes below could come
    // before the read and would not test a read in progress.
    gate->awaitWaiter();
    // Both calls fall into the held read and are merged into one follow-up, so the total is 2
    // reads, not 3.
    fixture.pane().refresh();
    fixture.pane().refresh();
    // While the first read is held, the follow-up is only remembered and not started.
    EXPECT_EQ(fixture.pane().readsStarted(), 1);
    gate->open();
    ASSERT_TRUE(fixture.settle());

    EXPECT_EQ(fixture.reads(), 2);
    EXPECT_EQ(fixture.pane().readsStarted(), 2);
    EXPECT_EQ(fixture.rowTitles(), (std::vector<std::string>{"[Today]", "Standup"}));
}

TEST(MeetingsPaneRead, APaneReleasedDuringAReadDropsTheResult) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Standup", paneHour);
    const PendingExports pending{fixture.defaults()};
    pending.mark(idA);
    // With matching exports a delivered read would clear the mark, as the first case of the next
    // test shows. A mark that survives therefore means that the result was dropped.
    fixture.exportsMatch = true;
    const auto gate = fixture.holdNextRead();
    fixture.pane().sectionDidShow();
    fixture.main().runUntilIdle();
    gate->awaitWaiter();
    // The pane goes away while its read is still held at the gate. Opening the gate afterwards
    // lets the read finish with no pane to receive it.
    fixture.releasePane();
    gate->open();
    ASSERT_TRUE(fixture.settle());

    EXPECT_EQ(fixture.reads(), 1);
    EXPECT_TRUE(pending.contains(idA)) << "a dropped read clears no mark";
}

TEST(MeetingsPaneRead, AnExportsMarkIsClearedOnlyWhenNothingRenewedItAndTheAppDoesNotUseTheMeeting) {
    struct Case {
        std::string name;
        bool renewedDuringTheRead;
        bool inUse;
        bool matches;
        bool markedAfter;
    };
    // The first case meets all conditions for clearing the mark; each of the others breaks exactly
    // one of them, and the mark stays.
    const std::vector<Case> cases{
        {"matching exports", false, false, true, false},
        {"renewed during the read", true, false, true, true},
        {"in use by the app", false, true, true, true},
        {"exports behind the labels", false, false, false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MeetingsPaneFixture fixture;
        fixture.meeting(idA, "Standup", paneHour);
        const PendingExports pending{fixture.defaults()};
        pending.mark(idA);
        fixture.exportsMatch = test.matches;
        if (test.inUse) fixture.pane().setRunning({{idA, "Saving transcript\u2026"}});
        const auto gate = fixture.holdNextRead();
        fixture.pane().sectionDidShow();
        fixture.main().runUntilIdle();
        gate->awaitWaiter();
        // The mark exists already, so the renewal adds nothing visible to contains. It matters
        // only that it happens after the read began: the read's result may then be older than the
        // change the new mark stands for.
        if (test.renewedDuringTheRead) pending.mark(idA);
        gate->open();
        ASSERT_TRUE(fixture.settle());
        EXPECT_EQ(pending.contains(idA), test.markedAfter);
    }
}

TEST(MeetingsPaneRead, EachShownTitleThatChangedBetweenTwoReadsIsTold) {
    MeetingsPaneFixture fixture;
    const auto renamed = fixture.meeting(idA, "Standup", paneHour);
    fixture.meeting(idB, "Planning", 2 * paneHour);
    std::vector<std::string> changed;
    fixture.pane().onTitleChanged = [&](const std::string& id) { changed.push_back(id); };
    fixture.showAndSettle();
    EXPECT_TRUE(changed.empty()) << "a first read changes no title";

    // Renames the stored meeting behind the pane's back, so only the next read can find the new
    // title.
    testsupport::SessionFolders::nameMeeting(renamed, "Daily standup");
    fixture.meeting(idC, "New", 3 * paneHour);
    fixture.refreshAndSettle();
    // Planning kept its title, and the new meeting had no earlier title to differ from, so neither
    // is told.
    EXPECT_EQ(changed, (std::vector<std::string>{idA}));
}

TEST(MeetingsPaneSelection, SelectionsFollowSessionIDsAcrossReads) {
    // Four meetings of today, newest first: A, B, C, D.
    struct Case {
        std::string name;
        std::set<std::string> selected;
        // Runs after the meetings are listed and the selection is made; the selection it leaves
        // behind is then compared with the expected one.
        std::function<void(MeetingsPaneFixture&)> steps;
        std::vector<std::string> expected;
    };
    // Deletes the folder on disk without telling the pane, which notices only at its next read.
    const auto remove = [](MeetingsPaneFixture& fixture, const std::string& id) {
        std::filesystem::remove_all(SessionPaths::folder(id, fixture.root()));
    };
    const std::vector<Case> cases{
        {"a deleted meeting gives way to its successor", {idB},
         [&](MeetingsPaneFixture& f) {
             remove(f, idB);
             f.refreshAndSettle();
         },
         {idC}},
        {"the last meeting deleted gives way to the one above it", {idD},
         [&](MeetingsPaneFixture& f) {
             // D has no successor, so the selection falls back to C, the row above.
             remove(f, idD);
             f.refreshAndSettle();
         },
         {idC}},
        {"no meeting left selects nothing", {idA},
         [&](MeetingsPaneFixture& f) {
             for (const auto& id : {idA, idB, idC, idD}) remove(f, id);
             f.refreshAndSettle();
         },
         {}},
        {"a read during a bulk deletion keeps the selected meetings that remain", {idA, idB, idC},
         [&](MeetingsPaneFixture& f) {
             // From here until the end of the bulk deletion a vanished meeting gets no
             // replacement: A disappears, and the selection just shrinks to B and C.
             f.pane().bulkDeletionStarted({idA, idB, idC});
             remove(f, idA);
             f.refreshAndSettle();
         },
         {idB, idC}},
        {"a read during a bulk deletion with none left selects nothing", {idA, idB, idC},
         [&](MeetingsPaneFixture& f) {
             f.pane().bulkDeletionStarted({idA, idB, idC});
             for (const auto& id : {idA, idB, idC}) remove(f, id);
             f.refreshAndSettle();
             // Checked inside the step as well: D is still listed, but must not be selected while
             // the deletion goes on, or it would look like one of the meetings being deleted.
             EXPECT_TRUE(f.selectedIDs().empty());
             EXPECT_EQ(f.rowTitles(), (std::vector<std::string>{"[Today]", "D"}));
         },
         {}},
        {"the first read after a bulk deletion selects what followed the first deleted", {idA, idB, idC},
         [&](MeetingsPaneFixture& f) {
             f.pane().bulkDeletionStarted({idA, idB, idC});
             for (const auto& id : {idA, idB, idC}) remove(f, id);
             // The end of the deletion starts a read by itself, so no refresh is called. A was the
             // first deleted, and with B and C gone too the next meeting after it is D.
             f.pane().bulkDeletionEnded();
             // A failing ASSERT returns only from this lambda; the loop still goes on to compare
             // the selection.
             ASSERT_TRUE(f.settle());
         },
         {idD}},
        {"selecting a meeting the search hides clears the search", {},
         [&](MeetingsPaneFixture& f) {
             // The names are single letters, so this query leaves exactly one of the four meetings
             // and hides C.
             f.pane().views().search->setText("A");
             ASSERT_EQ(f.pane().shownSessions().size(), 1u);
             f.pane().select(idC);
             ASSERT_TRUE(f.settle());
             EXPECT_TRUE(f.pane().views().search->text().isEmpty());
             EXPECT_EQ(f.pane().shownSessions().size(), 4u);
         },
         {idC}},
        {"selecting a meeting the search shows keeps the search", {},
         [&](MeetingsPaneFixture& f) {
             f.pane().views().search->setText("C");
             f.pane().select(idC);
             ASSERT_TRUE(f.settle());
             EXPECT_EQ(f.pane().views().search->text().toStdString(), "C");
         },
         {idC}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MeetingsPaneFixture fixture;
        fixture.meeting(idA, "A", 1 * paneHour);
        fixture.meeting(idB, "B", 2 * paneHour);
        fixture.meeting(idC, "C", 3 * paneHour);
        fixture.meeting(idD, "D", 4 * paneHour);
        fixture.showAndSettle();
        fixture.selectIDs(test.selected);
        test.steps(fixture);
        EXPECT_EQ(fixture.selectedIDs(), test.expected);
    }
}

TEST(MeetingsPaneSelection, GroupRowsAreNeverSelected) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "A", 1 * paneHour);
    fixture.meeting(idB, "B", 1 * paneDay);
    fixture.showAndSettle();
    // Rows count group titles too: 0 is Today, 1 is A, 2 is Yesterday and 3 is B. The indexes
    // below rely on this.
    ASSERT_EQ(fixture.rowTitles(), (std::vector<std::string>{"[Today]", "A", "[Yesterday]", "B"}));
    auto* table = fixture.pane().views().table;
    table->selectAll();
    EXPECT_EQ(fixture.selectedIDs(), (std::vector<std::string>{idA, idB}));
    // Row 0 is a group title and row 4 lies past the end; neither yields a meeting.
    EXPECT_FALSE(fixture.pane().session(0));
    EXPECT_FALSE(fixture.pane().session(4));
    EXPECT_EQ(fixture.pane().rowIndex(idB), 3);
    EXPECT_FALSE(table->model()->flags(table->model()->index(2, 0)) & Qt::ItemIsSelectable);
    // A group title stretches over all four columns.
    EXPECT_EQ(table->columnSpan(2, 0), 4);
}

TEST(MeetingsPaneSelection, OnlyAChangedCountOfTwoOrMoreIsAnnounced) {
    MeetingsPaneFixture fixture;
    for (const auto& id : {idA, idB, idC}) fixture.meeting(id, id, paneHour);
    fixture.showAndSettle();
    std::vector<std::string> announced;
    fixture.pane().announce = [&](const std::string& text) { announced.push_back(text); };
    auto* table = fixture.pane().views().table;

    // Row 0 is the group title, so this selects the first meeting. One selected meeting is not
    // announced.
    table->selectRow(1);
    table->selectAll();
    EXPECT_EQ(fixture.pane().selectionAnnouncement(), "3 meetings selected");
    // Going from three back to one changes the count, but one is below the limit, so the list of
    // announcements keeps its single entry.
    table->selectRow(2);
    EXPECT_EQ(fixture.pane().selectionAnnouncement(), std::nullopt);

    EXPECT_EQ(announced, (std::vector<std::string>{"3 meetings selected"}));
    EXPECT_EQ(fixture.pane().views().announcer->accessibleName().toStdString(), "");
}

TEST(MeetingsPaneOrder, TheMeetingBeingRecordedComesFirstAndEqualTimesGoByID) {
    struct Case {
        std::string name;
        // Makes the meeting of yesterday a recording one; what it holds ends the recording.
        std::function<std::shared_ptr<void>(MeetingsPaneFixture&, const std::filesystem::path&)> record;
    };
    const std::vector<Case> cases{
        {"another process records it",
         [](MeetingsPaneFixture& fixture, const std::filesystem::path& folder) -> std::shared_ptr<void> {
             // The lock lasts as long as the returned pointer, so the caller has to keep it until
             // the rows are compared.
             auto writer = std::make_shared<testsupport::LockHolderProcess>(folder / ".writer.lock");
             // Nothing tells the pane about a lock taken by another process, so the test has to
             // ask for the read.
             fixture.refreshAndSettle();
             return writer;
         }},
        {"the app follows its recording",
         [](MeetingsPaneFixture& fixture, const std::filesystem::path&) -> std::shared_ptr<void> {
             // No refresh is called here: the new state itself brings the second read.
             fixture.pane().updateMeetingState(MeetingState::Active{idC, RecorderStatus{}});
             // EXPECT is used because ASSERT returns without a value, which does not compile in a
             // function that returns a pointer.
             EXPECT_TRUE(fixture.settle());
             EXPECT_EQ(fixture.reads(), 2) << "a recording that starts reads the list again";
             return nullptr;
         }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        MeetingsPaneFixture fixture;
        // B is stored before A with the same age, so the expected order A, B can come only from
        // the IDs and not from the order of creation.
        fixture.meeting(idB, "Tie B", 2 * paneHour);
        fixture.meeting(idA, "Tie A", 2 * paneHour);
        const auto yesterday = fixture.meeting(idC, "Started yesterday", 1 * paneDay, "recording");
        fixture.meeting(idD, "Last month", 40 * paneDay);
        fixture.showAndSettle();
        // The meeting stored as recording has no writer yet, so it still sits under its own day,
        // in date order.
        EXPECT_EQ(fixture.rowTitles(), (std::vector<std::string>{"[Today]", "Tie A", "Tie B", "[Yesterday]",
                                                                 "Started yesterday", "[May 2026]", "Last month"}));

        // Kept in a named variable, because a discarded result would end the other process's
        // recording before the rows are compared.
        const auto recording = test.record(fixture, yesterday);
        // The whole Yesterday group moves to the top with the recorded meeting; the remaining
        // groups keep their order.
        EXPECT_EQ(fixture.rowTitles(), (std::vector<std::string>{"[Yesterday]", "Started yesterday", "[Today]",
                                                                 "Tie A", "Tie B", "[May 2026]", "Last month"}));
    }
}

TEST(MeetingsPaneReadAgain, ReadsEveryTwoSecondsWhileAMeetingProcessesAndStopsAfterwards) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Standup", paneHour);
    fixture.meeting(idB, "Planning", 2 * paneHour);
    // The first two reads find A processing and each plans another one. The third finds nothing at
    // work, which gives reads at 0, 2 and 4 seconds and then none.
    int processingReads = 2;
    fixture.editRows([&processingReads](std::vector<SessionSummary>& rows) {
        if (processingReads <= 0) return;
        --processingReads;
        for (auto& row : rows) {
            if (row.id == idA) row.liveness = RecorderLiveness::processing;
        }
    });
    fixture.showAndSettle();
    ASSERT_EQ(fixture.reads(), 1);
    EXPECT_TRUE(fixture.pane().somethingIsWorking());

    // Stops one millisecond short of the interval, and the next step adds that millisecond: 1999 +
    // 1 = 2000. Together they pin the limit from both sides.
    fixture.timer().advance(std::chrono::milliseconds(1999));
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 1) << "not before 2 s";
    fixture.timer().advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 2);
    fixture.timer().advance(std::chrono::seconds(2));
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 3) << "the read that found nothing working";
    EXPECT_FALSE(fixture.pane().somethingIsWorking());
    EXPECT_FALSE(fixture.pane().listState().readAgain);
    // No timer may be left over; otherwise the ten seconds below would bring a fourth read.
    EXPECT_EQ(fixture.timer().pendingCount(), 0u);
    fixture.timer().advance(std::chrono::seconds(10));
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 3);
}

TEST(MeetingsPaneReadAgain, AHiddenSectionCancelsTheReadAgainAndOtherWindowsDoNotRefresh) {
    MeetingsPaneFixture fixture;
    fixture.meeting(idA, "Standup", paneHour);
    // Work done by the app is enough to plan a further read, even though no row reports a
    // processing recorder.
    fixture.pane().setRunning({{idA, "Deleting audio\u2026"}});
    fixture.showAndSettle();
    ASSERT_TRUE(fixture.pane().listState().readAgain);

    fixture.pane().sectionDidHide();
    EXPECT_FALSE(fixture.pane().listState().readAgain);
    // Twice the interval, so a timer that survived the hiding would have fired.
    fixture.timer().advance(std::chrono::seconds(4));
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 1);

    QWidget other;
    fixture.pane().windowBecameKey(&other);
    // Even the pane's own window causes no read here, because the section is hidden.
    fixture.pane().windowBecameKey(fixture.pane().window());
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 1) << "a hidden section reads nothing";

    fixture.showAndSettle();
    EXPECT_EQ(fixture.reads(), 2);
    // The section is visible again, so now it is the foreign window alone that keeps the count at
    // 2.
    fixture.pane().windowBecameKey(&other);
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 2);
    fixture.pane().sectionWindowDidBecomeKey();
    ASSERT_TRUE(fixture.settle());
    EXPECT_EQ(fixture.reads(), 3);
}

}  // namespace MeetingsPaneTests
}  // namespace auren
