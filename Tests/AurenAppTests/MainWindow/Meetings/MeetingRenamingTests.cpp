/*
 * Checks how renaming a meeting starts, is edited and ends, both in its list row and in the sheet
 * used while a meeting's screen is open. RenameFixture gives the pane's rows their names and
 * generated titles, and points runRename and showSheet at recorders, so requests and alerts end up
 * in `sent` and `alerts` for the tests to read. Most tests go from beginRename() through an editor
 * to a request or to none. The last one starts at the other end: it hands renameEnded() an outcome
 * and checks the alert, the row's title and the new read of the list.
 */
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenMeeting/Workspace/SessionCommands/MeetingRenameRun.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"

namespace auren {
namespace MeetingRenamingTests {

using apptests::paneHour;

// How a listed meeting is named: its name and where it came from, and the
// generated title of its current transcript, if any.
struct Naming {
    // Not explicit and with defaults, so a case can write just {"Budget"}: a name given by the
    // user, with no generated title.
    Naming(std::string named, MeetingNameSource from = MeetingNameSource::user,
           std::optional<std::string> generatedTitle = std::nullopt)
        : name(std::move(named)), source(std::move(from)), generated(std::move(generatedTitle)) {}

    std::string name;
    MeetingNameSource source;
    std::optional<std::string> generated;
};

// A shown, active Meetings pane over meetings "A" and "B" named as the test
// says; what it sends to run and the alerts it shows are kept.
struct RenameFixture {
    apptests::MeetingsPaneFixture panes;
    std::vector<std::pair<std::string, MeetingRenameRequest>> sent;
    std::vector<std::pair<std::string, std::string>> alerts;

    explicit RenameFixture(const Naming& a, const Naming& b = Naming("Meeting B")) {
        panes.meeting("A", a.name, paneHour);
        panes.meeting("B", b.name, 2 * paneHour);
        // The namings are captured by copy, so the edit does not depend on the constructor's
        // reference parameters.
        panes.editRows([a, b](std::vector<SessionSummary>& rows) {
            for (SessionSummary& row : rows) {
                // Any row that is not "A" takes the second naming.
                const Naming& naming = row.id == "A" ? a : b;
                row.nameSource = naming.source;
                if (naming.generated) {
                    // The row and the record get the same transcript id, which makes the title
                    // belong to the row's current transcript. A row without a generated title gets
                    // neither.
                    row.transcriptID = "R1";
                    MeetingSummaryRecord record;
                    record.sessionID = row.id;
                    record.transcriptID = "R1";
                    record.title = *naming.generated;
                    row.generatedSummary = record;
                }
            }
        });
        MeetingsPane& pane = panes.pane();
        // Both recorders capture `this`, so the fixture has to stay where it was built for as long
        // as the pane can call them.
        pane.renames->runRename = [this](const SessionSummary& meeting, const MeetingRenameRequest& request) {
            sent.emplace_back(meeting.id, request);
        };
        pane.renames->showSheet = [this](const std::string& title, const std::string& text) {
            alerts.emplace_back(title, text);
        };
        EXPECT_TRUE(apptests::listAtWidth(pane, 600));
        pane.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&pane));
        panes.showAndSettle();
    }

    MeetingsPane& pane() { return panes.pane(); }
    // Hands out a copy, which stays valid when the pane reloads its sessions. For an id that is
    // not listed it records a failure and returns an empty summary, so the test goes on.
    SessionSummary meeting(const std::string& id) {
        for (const SessionSummary& each : pane().sessions()) {
            if (each.id == id) return each;
        }
        ADD_FAILURE() << "no meeting " << id;
        return {};
    }
    // Null when the meeting is not listed, and also when its name cell holds no MeetingRowView,
    // since dynamic_cast passes a null pointer through.
    MeetingRowView* row(const std::string& id) {
        const std::optional<int> index = pane().rowIndex(id);
        if (!index) return nullptr;
        KeyTableView& table = *pane().views().table;
        return dynamic_cast<MeetingRowView*>(
            table.indexWidget(table.model()->index(*index, MeetingGridColumn{MeetingGridColumn::name}.index())));
    }
    // Opens the row editor of the meeting, types `text` over what it holds
    // and presses Return.
    void renameInRow(const std::string& id, const std::string& text) {
        pane().renames->beginRename(meeting(id));
        MeetingRowView* const shown = row(id);
        // A failed ASSERT_ leaves only this helper, not the test that called it, so the caller's
        // own checks still run afterwards.
        ASSERT_NE(shown, nullptr);
        ASSERT_TRUE(shown->renaming());
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown->editor()->hasFocus(); }, 5000));
        shown->editor()->selectAll();
        if (text.empty()) {
            // Typing an empty string would send no key and leave the old text selected but
            // present; Backspace deletes the selection.
            QTest::keyClick(shown->editor(), Qt::Key_Backspace);
        } else {
            QTest::keyClicks(shown->editor(), QString::fromStdString(text));
        }
        QTest::keyClick(shown->editor(), Qt::Key_Return);
    }
};

TEST(MeetingRenaming, TheTypedTextBecomesARequestOnlyWhenItChangesSomething) {
    // Two words of 45 and 34 letters with a space between: 45 + 1 + 34 = 80. The case below
    // expects only the first word in the request, so a name that is too long loses its whole last
    // word instead of being cut inside it.
    const std::string eighty = std::string(45, 'a') + " " + std::string(34, 'b');
    ASSERT_EQ(eighty.size(), 80U);
    // `typed` replaces the editor's text, and an empty `sent` means that no request may go out.
    // Clearing a user name asks for the generated one, but clearing a default name changes
    // nothing. Spaces are tidied before the request is made: "  Budget   review " becomes "Budget
    // review", with the outer ones gone and the inner three made one.
    const struct {
        const char* name;
        Naming naming;
        std::string typed;
        std::optional<MeetingRenameRequest> sent;
    } cases[] = {
        {"the generated title unchanged", {"Meeting 10 June", MeetingNameSource::defaultName, "Weekly planning"},
         "Weekly planning", std::nullopt},
        {"a user name cleared", {"Budget", MeetingNameSource::user, "Weekly planning"}, "",
         MeetingRenameRequest::generated()},
        {"cleared without a user name", {"Meeting 10 June", MeetingNameSource::defaultName, std::nullopt}, "",
         std::nullopt},
        {"eighty characters", {"Budget"}, eighty, MeetingRenameRequest::user(std::string(45, 'a'))},
        {"a name like an option", {"Budget"}, "-v --force", MeetingRenameRequest::user("-v --force")},
        {"the user name again", {"Budget"}, "Budget", std::nullopt},
        {"spaces around", {"Budget"}, "  Budget   review ", MeetingRenameRequest::user("Budget review")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenameFixture fixture(c.naming);
        fixture.renameInRow("A", c.typed);
        // The editor closes on Return whether or not there was something to send, and the pane's
        // state and the row have to agree on that.
        EXPECT_FALSE(fixture.pane().renames->renaming());
        EXPECT_FALSE(fixture.row("A")->renaming());
        if (c.sent) {
            // Stops the test here if nothing was sent, because front() on an empty vector is
            // undefined.
            ASSERT_EQ(fixture.sent.size(), 1U);
            EXPECT_EQ(fixture.sent.front().first, "A");
            EXPECT_EQ(fixture.sent.front().second, *c.sent);
        } else {
            EXPECT_TRUE(fixture.sent.empty());
        }
    }
}

TEST(MeetingRenaming, TheEditorStartsWithTheShownTitleAndNamesTheGeneratedOneAsPlaceholder) {
    // The text is the title the list shows, while the placeholder tells what an empty field falls
    // back to. The two differ when a user name covers a generated title: the text is "Budget" and
    // the placeholder names "Weekly planning".
    const struct {
        const char* name;
        Naming naming;
        const char* text;
        const char* placeholder;
    } cases[] = {
        {"generated", {"Meeting 10 June", MeetingNameSource::defaultName, "Weekly planning"}, "Weekly planning",
         "Leave empty to use \u201CWeekly planning\u201D"},
        {"user over generated", {"Budget", MeetingNameSource::user, "Weekly planning"}, "Budget",
         "Leave empty to use \u201CWeekly planning\u201D"},
        {"default", {"Meeting 10 June", MeetingNameSource::defaultName, std::nullopt}, "Meeting 10 June",
         "Leave empty to use the default name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenameFixture fixture(c.naming);
        fixture.pane().renames->beginRename(fixture.meeting("A"));
        MeetingRowView* const row = fixture.row("A");
        ASSERT_TRUE(row && row->renaming());
        EXPECT_EQ(row->editor()->text().toStdString(), c.text);
        // toStdString() gives UTF-8, so the curly quotes match only if the compiler encodes narrow
        // literals as UTF-8 too.
        EXPECT_EQ(row->editor()->placeholderText().toStdString(), c.placeholder);
        // Nothing was selected by the test itself, so this selection comes from beginRename().
        EXPECT_EQ(fixture.pane().selectedSessionIDs(), (std::vector<std::string>{"A"}));
        QTest::keyClick(row->editor(), Qt::Key_Escape);
        EXPECT_FALSE(fixture.pane().renames->renaming());
        EXPECT_TRUE(fixture.sent.empty());
    }
}

TEST(MeetingRenaming, ASecondRenameWhileAnEditorIsOpenDoesNothing) {
    RenameFixture fixture({"Budget"});
    fixture.pane().renames->beginRename(fixture.meeting("A"));
    fixture.pane().renames->beginRename(fixture.meeting("B"));
    // The first editor wins: the second call neither moves the rename to "B" nor closes the one on
    // "A".
    EXPECT_EQ(fixture.pane().renames->renaming()->sessionID(), "A");
    EXPECT_TRUE(fixture.row("A")->renaming());
    EXPECT_FALSE(fixture.row("B")->renaming());
    // Ctrl+R in the list, too.
    QTest::keyClick(fixture.pane().views().table, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(fixture.pane().renames->renaming()->sessionID(), "A");
    EXPECT_TRUE(fixture.row("A")->renaming());
}

TEST(MeetingRenaming, AReadWhileTheEditorIsOpenReloadsTheRowsOnlyOnceItCloses) {
    RenameFixture fixture({"Budget"});
    fixture.pane().renames->beginRename(fixture.meeting("A"));
    MeetingRowView* const row = fixture.row("A");
    // Added once the editor is open, so the refresh has a new row to bring in. Rebuilding the rows
    // at that point would take the editor, and whatever was typed in it, away from the user.
    fixture.panes.meeting("C", "Meeting C", 3 * paneHour);
    fixture.panes.refreshAndSettle();
    EXPECT_TRUE(fixture.pane().renames->reloadDeferred());
    EXPECT_FALSE(fixture.pane().rowIndex("C"));
    // The very same view, not merely an equal one: its editor has lived through the refresh.
    EXPECT_EQ(fixture.row("A"), row);
    EXPECT_TRUE(row->renaming());
    // Closing the editor is enough to bring the held rows in, as no settle follows. The reload may
    // replace the row views, so `row` is not used after this.
    QTest::keyClick(row->editor(), Qt::Key_Escape);
    EXPECT_FALSE(fixture.pane().renames->reloadDeferred());
    EXPECT_TRUE(fixture.pane().rowIndex("C"));
    EXPECT_EQ(fixture.pane().selectedSessionIDs(), (std::vector<std::string>{"A"}));
}

TEST(MeetingRenaming, CtrlROnTheMeetingScreenOpensTheSheetOnceAndSaveSendsItsRequest) {
    RenameFixture fixture({"Budget"});
    const SessionSummary meeting = fixture.meeting("A");
    // With the meeting's own screen showing, the rename goes to a sheet, and the list's row stays
    // as it is.
    fixture.pane().navigation().showLive(meeting.id, meeting.directory);
    ASSERT_NE(fixture.pane().navigation().live(), nullptr);
    fixture.pane().navigation().live()->setFocus();
    QTest::keyClick(fixture.pane().navigation().live(), Qt::Key_R, Qt::ControlModifier);
    QDialog* const sheet = fixture.pane().renames->sheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->isVisible(); }, 5000));
    // Window modal blocks the window the sheet belongs to, not the whole application.
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_FALSE(fixture.row("A")->renaming());
    auto* const field = sheet->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text().toStdString(), "Budget");
    EXPECT_EQ(field->placeholderText().toStdString(), "Leave empty to use the default name");
    EXPECT_EQ(field->size(), QSize(340, 24));
    std::vector<std::string> buttons;
    for (QAbstractButton* button : sheet->findChild<QDialogButtonBox*>()->buttons()) {
        buttons.push_back(button->text().toStdString());
    }
    EXPECT_EQ(buttons, (std::vector<std::string>{"Save", "Cancel"}));

    // Again: the same one sheet.
    fixture.pane().renames->renameKey();
    fixture.pane().renames->beginRename(meeting);
    EXPECT_EQ(fixture.pane().renames->sheet(), sheet);
    // sheet() could still return the first dialog with a second one on the screen, so the dialogs
    // under the window are counted as well.
    EXPECT_EQ(fixture.pane().window()->findChildren<QDialog*>().size(), 1);

    field->selectAll();
    QTest::keyClicks(field, "-Quarterly");
    // Return in the field does the same as Save. The leading hyphen belongs to the name and has to
    // reach the request as typed.
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(fixture.sent.size(), 1U);
    EXPECT_EQ(fixture.sent.front().second, MeetingRenameRequest::user("-Quarterly"));
}

TEST(MeetingRenaming, TheSheetsCancelAndAnUnchangedNameSendNothing) {
    // False cancels the sheet. True accepts it with the field untouched, so "Budget" is compared
    // with "Budget" and no request results.
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save);
        RenameFixture fixture({"Budget"});
        const SessionSummary meeting = fixture.meeting("A");
        fixture.pane().navigation().showLive(meeting.id, meeting.directory);
        fixture.pane().renames->beginRename(meeting);
        QDialog* const sheet = fixture.pane().renames->sheet();
        ASSERT_NE(sheet, nullptr);
        if (save) {
            sheet->accept();
        } else {
            sheet->reject();
        }
        EXPECT_TRUE(fixture.sent.empty());
    }
}

TEST(MeetingRenaming, UseGeneratedTitleAsksForTheGeneratedNameOfAListedMeeting) {
    RenameFixture fixture({"Budget", MeetingNameSource::user, "Weekly planning"});
    fixture.pane().renames->useGeneratedTitle("A");
    // An id that is not in the list is passed over: the size of one below counts only the request
    // for "A".
    fixture.pane().renames->useGeneratedTitle("gone");
    ASSERT_EQ(fixture.sent.size(), 1U);
    EXPECT_EQ(fixture.sent.front(), std::make_pair(std::string("A"), MeetingRenameRequest::generated()));
}

TEST(MeetingRenameEnd, TheAlertOfEachEndingNamesTheMeetingAsShown) {
    const std::string stopped = MeetingRenameRun::stoppedText;
    // Expected after the message in the two cases with exit code 3, whether or not the name itself
    // was changed.
    const std::string repair =
        "\n\nChoose Update Transcript Files from the \u00B7\u00B7\u00B7 at the top of the Meetings section to try "
        "again.";
    // Builds the outcome of a rename command. `renamed` is separate from the exit code because a
    // run can rename the meeting and still end with code 3, which is shown as a warning. The new
    // name and its source are filled in only when the meeting was renamed.
    const auto outcome = [](std::int32_t code, bool renamed) {
        SessionRenameCommand::Outcome made;
        made.status = renamed ? SessionRenameCommand::Status::renamed : SessionRenameCommand::Status::failed;
        made.renamed = renamed;
        made.exitCode = code;
        made.message = "Disk full.";
        if (renamed) {
            made.name = "Budget review";
            made.nameSource = MeetingNameSource::user;
        }
        return made;
    };
    using Alert = std::optional<std::pair<std::string, std::string>>;
    // The alert shortens a long title: of 70 letters 59 remain, and with the ellipsis that makes
    // 60 characters. The row itself keeps the full title.
    const std::string longName(70, 'x');
    const std::string cut = std::string(59, 'x') + "\u2026";
    // An outcome takes precedence over the failure text, which is why the "failed" case passes
    // "ignored" and expects "Disk full." instead. The failure text is shown when there is no
    // outcome, and stoppedText when there is neither. An empty alert means that none may appear.
    const struct {
        const char* name;
        std::string title;
        std::optional<SessionRenameCommand::Outcome> outcome;
        std::optional<std::string> failure;
        Alert alert;
        // The last case points into longName, which therefore has to live as long as this table.
        const char* rowAfter;
    } cases[] = {
        {"renamed", "Budget", outcome(0, true), std::nullopt, std::nullopt, "Budget review"},
        {"renamed with a warning", "Budget", outcome(3, true), std::nullopt,
         std::pair{"\u201CBudget\u201D was renamed, with a warning.", "Disk full." + repair}, "Budget review"},
        {"files not updated", "Budget", outcome(3, false), std::nullopt,
         std::pair{"The transcript files for \u201CBudget\u201D could not be updated.", "Disk full." + repair},
         "Budget"},
        {"failed", "Budget", outcome(1, false), "ignored",
         std::pair{"Murmel could not rename \u201CBudget\u201D.", std::string("Disk full.")}, "Budget"},
        {"nothing readable", "Budget", std::nullopt, "Error: busy",
         std::pair{"Murmel could not rename \u201CBudget\u201D.", std::string("Error: busy")}, "Budget"},
        {"never said how it ended", "Budget", std::nullopt, std::nullopt,
         std::pair{"Murmel could not rename \u201CBudget\u201D.", stopped}, "Budget"},
        {"a long title", longName, outcome(1, false), std::nullopt,
         std::pair{"Murmel could not rename \u201C" + cut + "\u201D.", std::string("Disk full.")}, longName.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenameFixture fixture({c.title});
        std::vector<std::string> titlesChanged;
        fixture.pane().onTitleChanged = [&titlesChanged](const std::string& id) { titlesChanged.push_back(id); };
        // Holds the next read back, so the checks that follow see what renameEnded() did to the
        // row by itself and not what a new read brought in.
        const std::shared_ptr<testsupport::TestGate> read = fixture.panes.holdNextRead();
        // Counted before the call, so that the read it starts is the whole difference at the end.
        const int reads = fixture.panes.reads();
        fixture.pane().renames->renameEnded(fixture.meeting("A"), c.outcome, c.failure);
        EXPECT_EQ(fixture.meeting("A").displayTitle(), c.rowAfter);
        // True also for a rename that ended with a warning: the title changed, so onTitleChanged
        // has to be called for it once.
        const bool renamed = c.outcome && c.outcome->renamed;
        EXPECT_EQ(titlesChanged.size(), renamed ? 1U : 0U);
        if (c.alert) {
            EXPECT_EQ(fixture.alerts, (std::vector<std::pair<std::string, std::string>>{*c.alert}));
        } else {
            EXPECT_TRUE(fixture.alerts.empty());
        }
        // Lets the held read finish. Settling comes before the count is compared, so a read too
        // many would have the chance to show.
        read->open();
        ASSERT_TRUE(fixture.panes.settle());
        // The list is read again in every case.
        EXPECT_EQ(fixture.panes.reads(), reads + 1);
    }
}

}  // namespace MeetingRenamingTests
}  // namespace auren
