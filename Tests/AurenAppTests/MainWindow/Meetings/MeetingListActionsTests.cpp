/*
 * Drives the Meetings pane by keys, menus, hooks and accessibility actions, and checks which
 * meetings each command reaches. ListFixture fills the list with four meetings; a test then
 * selects rows, replaces the pane's callbacks with ones that record, runs a command and compares
 * the records. Commands given a meeting id act on that meeting, while a choice without an id acts
 * on the selection. The file manager tests run against a fake service on a private D-Bus and wait
 * with QTest::qWaitFor, because the outcome arrives through the event loop.
 */
#include "AurenApp/MainWindow/Meetings/MeetingListActions.hpp"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingFolderReveal.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowAccessible.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "Support/PrivateDBus.hpp"

namespace auren {
namespace MeetingListActionsTests {

using apptests::MeetingsPaneFixture;
using apptests::paneHour;
using Command = MeetingMenuItem::Command;

// The first four ids belong to the rows ListFixture makes. idE is never added to the list, so the
// tests use it for a meeting that is no longer there.
const std::string idA = "00000000-0000-4000-8000-00000000000A";
const std::string idB = "00000000-0000-4000-8000-00000000000B";
const std::string idC = "00000000-0000-4000-8000-00000000000C";
const std::string idD = "00000000-0000-4000-8000-00000000000D";
const std::string idE = "00000000-0000-4000-8000-00000000000E";

// Four finished meetings of today with transcripts, A the newest, and the
// states the test gives some of them.
struct ListFixture : MeetingsPaneFixture {
    // The meetings are made first, then editRows() gives each a transcript and, where the test
    // asked for it, another state. The beep hook is set before the pane is shown, so a beep while
    // it settles would be counted as well.
    explicit ListFixture(std::map<std::string, SessionState> states = {}) {
        meeting(idA, "Alpha", 1 * paneHour);
        meeting(idB, "Bravo", 2 * paneHour);
        meeting(idC, "Charlie", 3 * paneHour);
        meeting(idD, "Delta", 4 * paneHour);
        editRows([states](std::vector<SessionSummary>& rows) {
            for (auto& row : rows) {
                row.transcriptID = "transcript-" + row.id;
                // A meeting without an entry in the map keeps the state it was made with.
                if (const auto state = states.find(row.id); state != states.end()) row.state = state->second;
            }
        });
        pane().beep = [this] { ++beeps; };
        showAndSettle();
    }
    MeetingListActions& actions() { return *pane().listState().actions; }
    KeyTableView& table() { return *pane().views().table; }
    // The id must belong to a row of the list: the optional is read without a check, so idE must
    // not be passed here.
    int rowOf(const std::string& id) { return *pane().rowIndex(id); }
    // Returns a copy, so a test may keep it while the pane changes its rows. An id that is not
    // listed gives nullopt.
    std::optional<SessionSummary> meetingOf(const std::string& id) {
        for (const auto& meeting : pane().sessions()) {
            if (meeting.id == id) return meeting;
        }
        return std::nullopt;
    }
    // Keeps the order of the given ids. Each must be in the list, since the result of meetingOf()
    // is read without a check.
    std::vector<std::string> folders(const std::vector<std::string>& ids) {
        std::vector<std::string> found;
        for (const auto& id : ids) found.push_back(meetingOf(id)->directory.string());
        return found;
    }

    // Raised by the hook set in the constructor, which takes the place of the pane's beep, so a
    // refusal can be counted without making a sound.
    int beeps = 0;
};

std::vector<std::string> idsOf(const std::vector<SessionSummary>& meetings) {
    std::vector<std::string> ids;
    for (const auto& meeting : meetings) ids.push_back(meeting.id);
    return ids;
}

// Separators become "-" whatever title they carry, so that a comparison also covers where they
// stand.
std::vector<std::string> titles(const std::vector<MeetingMenuItem>& items) {
    std::vector<std::string> found;
    for (const auto& item : items) found.push_back(item.command == Command::separator ? "-" : item.title);
    return found;
}

// Finds message boxes at any depth below the window, whether visible or not, so an empty result
// means none was created there.
std::vector<QMessageBox*> sheets(QWidget& window) {
    const auto found = window.findChildren<QMessageBox*>();
    return std::vector<QMessageBox*>(found.begin(), found.end());
}

// One of the three selected meetings is being recorded. The run goes ahead for the two others, and
// the plan says which one was left out and why.
TEST(MeetingListBulk, DeleteOnAMixedSelectionPlansOnlyTheFinishedMeetings) {
    ListFixture fixture({{idA, SessionState::recording}});
    std::vector<MeetingBulkPlan> plans;
    fixture.pane().onBulkDelete = [&plans](MeetingsPaneAction action, const MeetingBulkPlan& plan) {
        EXPECT_EQ(action, MeetingsPaneAction::deleteMeeting);
        plans.push_back(plan);
    };
    fixture.selectIDs({idA, idB, idC});
    QTest::keyClick(&fixture.table(), Qt::Key_Delete);

    // The key press must lead to one plan for the whole selection, not to one per meeting. The
    // assertion also guards the plans[0] reads below.
    ASSERT_EQ(plans.size(), 1u);
    EXPECT_EQ(plans[0].action, MeetingBulkAction::deleteMeeting);
    EXPECT_EQ(idsOf(plans[0].targets), (std::vector<std::string>{idB, idC}));
    ASSERT_EQ(plans[0].skipped.size(), 1u);
    EXPECT_EQ(plans[0].skipped[0].meeting.id, idA);
    EXPECT_EQ(plans[0].skipped[0].reason, MeetingBulkPlan::SkipReason::recording);
    EXPECT_EQ(fixture.beeps, 0);
    // With something left to delete, the pane hands over the plan and neither beeps nor opens a
    // sheet itself.
    EXPECT_TRUE(sheets(fixture.pane()).empty());
}

// Both selected meetings are busy, one recording and one processing, so no plan is handed over and
// the user gets one beep and one sheet.
TEST(MeetingListBulk, ASelectionWithNothingToDeleteBeepsAndSaysWhy) {
    ListFixture fixture({{idA, SessionState::recording}, {idB, SessionState::processing}});
    int planned = 0;
    fixture.pane().onBulkDelete = [&planned](MeetingsPaneAction, const MeetingBulkPlan&) { ++planned; };
    fixture.selectIDs({idA, idB});
    QTest::keyClick(&fixture.table(), Qt::Key_Delete);

    EXPECT_EQ(planned, 0);
    EXPECT_EQ(fixture.beeps, 1);
    const auto shown = sheets(fixture.pane());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text().toStdString(), "None of the selected meetings can be deleted now.");
    // The total and the reasons have to agree: 2 skipped, made up of 1 being recorded and 1 being
    // saved.
    EXPECT_EQ(shown[0]->informativeText().toStdString(),
              "2 of the selected meetings are skipped: 1 being recorded, 1 being saved.");
    // Window modal, so the sheet blocks its own window and leaves other windows of the application
    // usable.
    EXPECT_EQ(shown[0]->windowModality(), Qt::WindowModal);
}

TEST(MeetingListBulk, SeveralMeetingsRefuseWhatOnlyOneCanTake) {
    struct Case {
        const char* name;
        MeetingsPaneAction action;
        MeetingActionPolicy::Action policy;
        bool bulkHook;
    };
    // The first two actions are refused although a bulk hook is set, so the refusal comes from the
    // action. Delete is refused for the other reason: there is no hook to hand the plan to.
    const std::vector<Case> cases{
        {"recover", MeetingsPaneAction::recover, MeetingActionPolicy::Action::recover, true},
        {"label", MeetingsPaneAction::labelSpeakers, MeetingActionPolicy::Action::labelSpeakers, true},
        {"delete without a bulk run", MeetingsPaneAction::deleteMeeting, MeetingActionPolicy::Action::deleteMeeting,
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // A new fixture for each case, so the beep count starts at 0 and no hook is left over from
        // the case before.
        ListFixture fixture;
        int performed = 0;
        if (test.bulkHook) fixture.pane().onBulkDelete = [&performed](MeetingsPaneAction, const MeetingBulkPlan&) { ++performed; };
        fixture.selectIDs({idB, idC});
        fixture.pane().act(test.action, test.policy);
        EXPECT_EQ(fixture.beeps, 1);
        EXPECT_EQ(performed, 0);
        EXPECT_TRUE(sheets(fixture.pane()).empty());
    }
}

TEST(MeetingListRowActions, CopyPathReplacesTheClipboardWithTheMeetingFolder) {
    ListFixture fixture;
    QClipboard& clipboard = *QGuiApplication::clipboard();
    // The clipboard takes ownership of this object in setMimeData(), so the test does not delete
    // it. It carries HTML beside the text to show later that the whole content was replaced and
    // not just the text.
    auto* before = new QMimeData;
    before->setText(QStringLiteral("something else"));
    before->setHtml(QStringLiteral("<b>something else</b>"));
    clipboard.setMimeData(before);
    // From the context menu of a meeting that is not the selected one.
    fixture.selectIDs({idA});
    // A right click on a row outside the selection also moves the selection there. The command
    // below still names its meeting by id.
    const auto items = fixture.actions().contextItems(fixture.rowOf(idC));
    ASSERT_FALSE(items.empty());
    fixture.actions().choose(Command::copyPath, idC);

    const std::string copied = clipboard.text().toStdString();
    EXPECT_EQ(copied, fixture.meetingOf(idC)->directory.string());
    EXPECT_TRUE(copied.ends_with(".auren"));
    ASSERT_NE(clipboard.mimeData(), nullptr);
    EXPECT_FALSE(clipboard.mimeData()->hasHtml()) << "nothing of what was there stays";
}

// A row action can arrive after its meeting has left the list. With idE, which no row has, each of
// the four kinds must pass without a callback, a beep or a change to the clipboard.
TEST(MeetingListRowActions, ARowActionOfAVanishedMeetingDoesNothing) {
    ListFixture fixture;
    std::vector<std::string> performed;
    int opened = 0;
    fixture.pane().onOpen = [&opened](const SessionSummary&) { ++opened; };
    // A known text in the clipboard makes a wrong Copy Path visible, since it would replace
    // "kept".
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    for (const auto kind : {MeetingRowActionsView::Kind::open, MeetingRowActionsView::Kind::copyPath,
                            MeetingRowActionsView::Kind::view, MeetingRowActionsView::Kind::deleteMeeting}) {
        fixture.actions().rowAction(kind, idE);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(fixture.beeps, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "kept");
}

TEST(MeetingListRowActions, ViewTranscriptOpensOnlyARegularMarkdownFile) {
    struct Case {
        const char* name;
        int kind;  // 0 none, 1 file, 2 link to a file
        bool opens;
    };
    const std::vector<Case> cases{{"no file", 0, false}, {"a file", 1, true}, {"a link", 2, false}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ListFixture fixture;
        std::vector<std::string> opened;
        // Takes the place of the real opener, so nothing is started and the test sees the local
        // path that would have been opened.
        fixture.actions().openURL = [&opened](const QUrl& url) { opened.push_back(url.toLocalFile().toStdString()); };
        const auto folder = fixture.meetingOf(idB)->directory;
        std::filesystem::create_directories(folder / "exports");
        // The file the view action looks for: exports/transcript.md inside the meeting's folder.
        const auto markdown = folder / "exports" / "transcript.md";
        if (test.kind == 1) testsupport::writeFile(markdown, "# Bravo\n");
        if (test.kind == 2) {
            testsupport::writeFile(folder / "elsewhere.md", "# Elsewhere\n");
            // The link points to an existing regular file in the same folder, so the one thing
            // that can make the action refuse it is that it is a link.
            std::filesystem::create_symlink(folder / "elsewhere.md", markdown);
        }
        fixture.actions().rowAction(MeetingRowActionsView::Kind::view, idB);
        EXPECT_EQ(opened, test.opens ? std::vector<std::string>{markdown.string()} : std::vector<std::string>{});
        // A refused view is told by one beep; an opened one makes none.
        EXPECT_EQ(fixture.beeps, test.opens ? 0 : 1);
    }
}

// A file manager on a private bus that records the ShowItems calls.
class FakeFileManager final : public QDBusVirtualObject {
public:
    // Connects to the private bus, registers the object and then claims the service name. In this
    // order a caller that finds the name also finds the object behind it. The checks are EXPECT
    // because ASSERT returns from its function and cannot be used in a constructor.
    explicit FakeFileManager(const std::string& address)
        : bus_(QDBusConnection::connectToBus(QString::fromStdString(address), QStringLiteral("fake-file-manager"))) {
        EXPECT_TRUE(bus_.isConnected());
        EXPECT_TRUE(bus_.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this));
        EXPECT_TRUE(bus_.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    // Takes the object off the bus before it is destroyed, then drops the named connection. QtDBus
    // keeps connections by name for the whole process, so a later instance with the same name
    // would otherwise get the old one.
    ~FakeFileManager() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    }
    FakeFileManager(const FakeFileManager&) = delete;
    FakeFileManager& operator=(const FakeFileManager&) = delete;

    QString introspect(const QString&) const override { return {}; }
    // Records a ShowItems call and answers it. Returning false for any other message tells QtDBus
    // that it was not handled here, and the caller then gets an error reply.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.FileManager1") ||
            message.member() != QStringLiteral("ShowItems")) {
            return false;
        }
        std::vector<std::string> uris;
        // value(0) gives an invalid value when the call has no arguments, which turns into an
        // empty list, so such a call is recorded with no addresses.
        for (const QString& uri : message.arguments().value(0).toStringList()) uris.push_back(uri.toStdString());
        calls.push_back(uris);
        // The caller may be waiting for an answer, so an empty reply goes out even though the call
        // returns nothing.
        connection.send(message.createReply());
        return true;
    }

    // One entry for each call, holding the addresses of that call, so a test can tell one call
    // with four folders from four calls with one.
    std::vector<std::vector<std::string>> calls;

private:
    QDBusConnection bus_;
};

std::vector<std::string> fileURIs(const std::vector<std::string>& folders) {
    std::vector<std::string> uris;
    for (const auto& folder : folders) {
        uris.push_back(QUrl::fromLocalFile(QString::fromStdString(folder)).toString(QUrl::FullyEncoded).toStdString());
    }
    return uris;
}

TEST(MeetingListFileManager, FourMeetingsAreShownByOneCall) {
    // Declared first so that the bus is destroyed last, after the fake service and the pane that
    // connect to it.
    testsupport::PrivateDBus bus;
    FakeFileManager fileManager(bus.address());
    ListFixture fixture;
    std::vector<std::string> opened;
    fixture.actions().fileManagerBus = bus.address();
    // Stands in for the fallback that opens folders. It must stay unused here, because the service
    // answers the call.
    fixture.actions().openFolder = [&opened](const std::filesystem::path& folder, std::function<void()>) {
        opened.push_back(folder.string());
    };
    fixture.selectIDs({idA, idB, idC, idD});
    // The clicked row is part of the selection, so all four meetings stay selected and the menu
    // speaks of 4 meetings.
    const auto items = fixture.actions().contextItems(fixture.rowOf(idB));
    ASSERT_EQ(titles(items).front(), "Delete 4 Meetings\u2026");
    // Without an id the command applies to the selection, here all four meetings.
    fixture.actions().choose(Command::showInFileManager, std::nullopt);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.calls.empty(); }, 10000));
    // Lets events that are already waiting run, so that a second call has a chance to show up
    // before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(fileManager.calls.size(), 1u);
    // The folders arrive in list order, A to D, with the newest meeting first.
    EXPECT_EQ(fileManager.calls[0], fileURIs(fixture.folders({idA, idB, idC, idD})));
    EXPECT_TRUE(opened.empty());
}

TEST(MeetingListFileManager, WithoutTheServiceTheFoldersOpen) {
    testsupport::PrivateDBus bus;
    struct Case {
        const char* name;
        std::string address;
    };
    // Two ways to be without the service: a running bus on which nobody owns the name, and an
    // address at which no bus answers. Both must end in the same fallback.
    const std::vector<Case> cases{
        {"a bus without a file manager", bus.address()},
        {"no bus", "unix:path=/nonexistent/murmel-no-bus"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ListFixture fixture;
        std::vector<std::string> opened;
        fixture.actions().fileManagerBus = test.address;
        fixture.actions().openFolder = [&opened](const std::filesystem::path& folder, std::function<void()>) {
            opened.push_back(folder.string());
        };
        fixture.selectIDs({idB});
        fixture.actions().showInFileManager();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, 10000));
        // The fallback opens the folder that holds the meetings, which is the fixture's root, and
        // not the meeting's own folder.
        EXPECT_EQ(opened, std::vector<std::string>{fixture.root().string()});
        EXPECT_TRUE(sheets(fixture.pane()).empty());
    }
}

// Without the service and with no file manager to open their folder, two
// selected meetings get one sheet that names both folders.
TEST(MeetingListFileManager, WhenNothingShowsTheFoldersOneSheetNamesThem) {
    ListFixture fixture;
    int asked = 0;
    fixture.actions().fileManagerBus = "unix:path=/nonexistent/murmel-no-bus";
    // Reports the failure twice for one request, to show that a repeated report still leads to a
    // single sheet.
    fixture.actions().openFolder = [&asked](const std::filesystem::path&, std::function<void()> failed) {
        ++asked;
        failed();
        failed();
    };
    fixture.selectIDs({idA, idB});
    fixture.actions().showInFileManager();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheets(fixture.pane()).empty(); }, 10000));
    // Runs what is still queued before counting, so a second sheet on its way would be found by
    // the checks below.
    QCoreApplication::processEvents();
    // Both meetings lie in the same folder, so that folder is tried once and not once for each
    // meeting.
    EXPECT_EQ(asked, 1);
    const std::vector<QMessageBox*> shown = sheets(fixture.pane());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->text().toStdString(), MeetingFolderReveal::failureTitle);
    const auto folders = fixture.folders({idA, idB});
    // The text names the meetings' own folders, in list order, although it was the folder above
    // them that was tried.
    EXPECT_EQ(shown[0]->informativeText().toStdString(),
              "No file manager opened \u201C" + folders[0] + "\u201D and \u201C" + folders[1] +
                  "\u201D: install one, or use Copy Path and open the folders yourself.");
}

TEST(MeetingListContextMenu, TheClickedRowDecidesWhatTheMenuActsOn) {
    ListFixture fixture;
    struct Case {
        const char* name;
        std::set<std::string> selected;
        // The clicked meeting; none: the day header above them.
        std::optional<std::string> clicked;
        std::vector<std::string> firstTitles;
        std::vector<std::string> selectedAfter;
    };
    // A click on the header leaves the selection alone, a click on an unselected meeting selects
    // just that one, and a click inside the selection keeps all of it.
    const std::vector<Case> cases{
        {"the day header", {idA, idB, idC}, std::nullopt, {}, {idA, idB, idC}},
        {"an unselected meeting beside three", {idA, idB, idC}, idD, {"Open", "Delete Meeting\u2026"}, {idD}},
        {"inside three", {idA, idB, idC}, idB, {"Delete 3 Meetings\u2026"}, {idA, idB, idC}},
        {"the one selected", {idC}, idC, {"Open", "Delete Meeting\u2026"}, {idC}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        fixture.selectIDs(test.selected);
        // Row 0 is the day header; the meetings follow below it.
        const int row = test.clicked ? fixture.rowOf(*test.clicked) : 0;
        const auto items = fixture.actions().contextItems(row);
        auto shown = titles(items);
        // Only the leading titles are compared, so the menu is cut to as many as the case lists.
        // The minimum keeps resize() from filling a shorter menu up with empty titles.
        shown.resize(std::min(shown.size(), test.firstTitles.size()));
        EXPECT_EQ(shown, test.firstTitles);
        // contextItems() has a side effect besides its result: it moves the selection to the
        // clicked meeting when that one was not selected.
        EXPECT_EQ(fixture.selectedIDs(), test.selectedAfter);
    }
    fixture.selectIDs({idA, idB, idC});
    const auto inside = fixture.actions().contextItems(fixture.rowOf(idA));
    // advanced() takes out the items that sit one level below the top of the menu. It can be
    // empty, so it is checked before use.
    const auto advanced = MeetingMenuContents::advanced(inside);
    ASSERT_TRUE(advanced);
    EXPECT_EQ(titles(*advanced),
              (std::vector<std::string>{"Show 3 in File Manager", "Delete Audio of 3 Meetings\u2026"}));
    // -1 is the row of a click that hit no row at all.
    EXPECT_TRUE(fixture.actions().contextItems(-1).empty()) << "below the last row";
}

TEST(MeetingListContextMenu, ARightClickFillsTheMenuAsItOpens) {
    ListFixture fixture;
    // The rows need a real size and place, since the clicks below are computed from their
    // positions in the viewport.
    ASSERT_TRUE(apptests::listAtWidth(fixture.pane(), 600));
    KeyTableView& table = fixture.table();
    QMenu& menu = *fixture.actions().contextMenu();
    // Sends a context menu event to the viewport, as a right click would. A row is hit at half its
    // height, for instance at y = 54 for a row at 40 that is 28 high; a negative row means the
    // space near the lower edge, 4 pixels above it.
    const auto rightClick = [&](int row) {
        const QPoint point = row < 0 ? QPoint(20, table.viewport()->height() - 4)
                                     : QPoint(20, table.rowViewportPosition(row) + table.rowHeight(row) / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, table.viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(table.viewport(), &event);
    };

    fixture.selectIDs({idA, idB, idC});
    rightClick(fixture.rowOf(idD));
    // The menu may open through the event loop, so the test waits for it instead of checking at
    // once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, 5000));
    ASSERT_FALSE(menu.actions().isEmpty());
    EXPECT_EQ(menu.actions().front()->text().toStdString(), "Open");
    EXPECT_EQ(fixture.selectedIDs(), std::vector<std::string>{idD});
    // The menu has to be closed first, or the checks below would find it visible from this click.
    menu.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.isVisible(); }, 5000));

    for (const int row : {0, -1}) {
        SCOPED_TRACE(row);
        rightClick(row);
        QCoreApplication::processEvents();
        EXPECT_FALSE(menu.isVisible()) << "a day header or the space below the rows has no menu";
        // The entries of the earlier opening have to be gone as well, so that a menu without a
        // purpose holds nothing from the last row.
        EXPECT_TRUE(menu.actions().isEmpty());
    }
}

TEST(MeetingListHeaderMenu, TheHeaderButtonShowsTheSelectionsAdvancedItems) {
    ListFixture fixture;
    MeetingActionsButton& button = *fixture.pane().views().selectionActions;

    fixture.selectIDs({idB});
    // The menu is made anew from the current selection at each call, so it has to be asked for
    // again after the selection changes.
    auto one = button.makeMenu();
    ASSERT_TRUE(one);
    std::vector<std::string> oneTitles;
    for (QAction* action : one->actions()) oneTitles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    // At least three entries are needed, so that taking the last two below stays inside the list
    // and apart from the first.
    ASSERT_GE(oneTitles.size(), 3u);
    EXPECT_EQ(oneTitles.front(), "View Transcript");
    EXPECT_EQ(std::vector<std::string>(oneTitles.end() - 2, oneTitles.end()),
              (std::vector<std::string>{"-", "Delete Meeting\u2026"}));

    fixture.selectIDs({idB, idC});
    auto several = button.makeMenu();
    ASSERT_TRUE(several);
    std::vector<std::string> severalTitles;
    for (QAction* action : several->actions()) {
        severalTitles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    // For two meetings the entries name the number they act on, and the actions for a single
    // meeting are missing.
    EXPECT_EQ(severalTitles, (std::vector<std::string>{"Show 2 in File Manager", "Delete Audio of 2 Meetings\u2026",
                                                       "-", "Delete 2 Meetings\u2026"}));

    fixture.selectIDs({});
    // With nothing selected there is no menu to make, and the button is disabled to match.
    EXPECT_EQ(button.makeMenu(), nullptr);
    EXPECT_FALSE(button.isEnabled());
}

TEST(MeetingListContextMenu, RecordingItemsShowWhileTheRecordersControlsAreForTheMeeting) {
    struct Case {
        const char* name;
        bool canCommand;
        std::string controlled;
        std::vector<std::string> items;
    };
    // The recording entries need two things: the recorder's controls must be for this very
    // meeting, and there must be a hook that takes the command. The second and third case each
    // lack one of them.
    const std::vector<Case> cases{
        {"controls for it", true, idA, {"Pause Recording", "Stop and Save\u2026"}},
        {"controls for another meeting", true, idB, {}},
        {"no way to send a command", false, idA, {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        ListFixture fixture({{idA, SessionState::recording}});
        if (test.canCommand) fixture.pane().onRecordingCommand = [](MeetingRecordingCommand, const std::string&) {};
        // The pane asks for the controls through this callback. It holds a reference to the case,
        // which outlives the fixture made inside the loop.
        fixture.pane().recordingControls = [&test] {
            MeetingRecordingControls controls;
            controls.sessionID = test.controlled;
            controls.stop = MeetingRecordingControls::Stop::stopAndSave;
            controls.stopEnabled = true;
            controls.pause = MeetingRecordingControls::Pause::pause;
            controls.pauseEnabled = true;
            return controls;
        };
        const auto top = fixture.actions().contextItems(fixture.rowOf(idA));
        const auto advanced = MeetingMenuContents::advanced(top);
        ASSERT_TRUE(advanced);
        std::vector<std::string> shown;
        for (const auto& item : *advanced) {
            if (item.command == Command::pauseRecording || item.command == Command::stopRecording) {
                shown.push_back(item.title);
            }
        }
        EXPECT_EQ(shown, test.items);
        // Joins the top level and the advanced items, so the check below does not depend on the
        // level at which an entry stands.
        std::vector<MeetingMenuItem> all = top;
        all.insert(all.end(), advanced->begin(), advanced->end());
        // While the meeting is being recorded these entries are still listed, but disabled,
        // whoever has the recorder's controls.
        for (const char* title : {"Delete Meeting\u2026", "Recover\u2026", "Label Speakers", "Delete Audio\u2026",
                                  "Clean Up", "Summarize"}) {
            const auto item = std::find_if(all.begin(), all.end(), [&](const auto& entry) { return entry.title == title; });
            // Has to stop the test here: reading the entry below with an iterator at the end would
            // be undefined.
            ASSERT_NE(item, all.end()) << title;
            EXPECT_FALSE(item->enabled) << title;
        }
    }
}

TEST(MeetingListHeaderMenu, TheMeetingScreensMenuIsForTheShownMeetingOnly) {
    ListFixture fixture;
    MeetingNavigation& navigation = fixture.pane().navigation();
    // The hook is set by the pane itself; the test calls it as the meeting screen would.
    ASSERT_TRUE(navigation.makeMenu);
    EXPECT_EQ(navigation.makeMenu(idB), nullptr) << "no meeting shows";

    // Opens the screen of a meeting and lets the manual executor run its queued work, since
    // nothing on it runs until the test asks for it.
    navigation.showLive(idB, fixture.meetingOf(idB)->directory);
    fixture.main().runUntilIdle();
    ASSERT_NE(navigation.live(), nullptr);
    auto menu = navigation.makeMenu(idB);
    ASSERT_TRUE(menu);
    const auto items = menu->actions();
    ASSERT_FALSE(items.isEmpty());
    EXPECT_EQ(items.front()->text().toStdString(), "View Transcript");
    // The list ends with Delete Audio here, while the menu of the list's header button for one
    // meeting ends with Delete Meeting.
    EXPECT_EQ(items.back()->text().toStdString(), "Delete Audio\u2026");
    EXPECT_EQ(navigation.makeMenu(idC), nullptr) << "another meeting than the shown one";
}

// Each hook writes its name and the meeting it was given, so one list shows that every command
// reached its hook with the right meeting, and in which order.
TEST(MeetingListHeaderMenu, MenuItemsHandTheirMeetingOn) {
    ListFixture fixture;
    std::vector<std::string> calls;
    MeetingsPane& pane = fixture.pane();
    pane.onSummarize = [&calls](const SessionSummary& meeting) { calls.push_back("summarize " + meeting.name); };
    pane.onCancelSummary = [&calls](const std::string& id) { calls.push_back("cancel summary " + id); };
    pane.onDeepTranscription = [&calls](bool run, const SessionSummary& meeting) {
        // One hook serves both directions: true asks for the final transcript, false calls it off.
        calls.push_back(std::string(run ? "final " : "no final ") + meeting.name);
    };
    pane.onSaveTranscript = [&calls](const SessionSummary& meeting) { calls.push_back("save " + meeting.name); };
    pane.onBeginRename = [&calls](const SessionSummary& meeting) { calls.push_back("rename " + meeting.name); };
    pane.onRecordingCommand = [&calls](MeetingRecordingCommand command, const std::string& id) {
        calls.push_back((command == MeetingRecordingCommand::stop ? "stop " : "pause ") + id);
    };
    fixture.selectIDs({idB});
    auto menu = pane.views().selectionActions->makeMenu();
    ASSERT_TRUE(menu);
    // Triggers the entry with exactly this title and returns false if the menu has none, so a
    // renamed or missing entry fails the check and does not pass unnoticed.
    const auto trigger = [&](const std::string& title) {
        for (QAction* action : menu->actions()) {
            if (action->text().toStdString() == title) {
                action->trigger();
                return true;
            }
        }
        return false;
    };
    for (const char* title : {"Summarize", "Make Final Transcript Now (relabels speakers)", "Save Transcript As\u2026",
                              "Rename\u2026"}) {
        SCOPED_TRACE(title);
        EXPECT_TRUE(trigger(title));
    }
    // These go straight to choose() with an id. The selection is still B, so the recorded C and A
    // prove that the id decides.
    fixture.actions().choose(Command::cancelSummary, idC);
    fixture.actions().choose(Command::cancelFinalTranscript, idC);
    fixture.actions().choose(Command::stopRecording, idA);
    // A meeting gone from the list meanwhile takes nothing.
    fixture.actions().choose(Command::summarize, idE);
    // Seven calls for eight commands: the one for idE leaves no trace. Cancelling a summary and
    // stopping a recording hand on the id, the other hooks the whole meeting.
    EXPECT_EQ(calls, (std::vector<std::string>{"summarize Bravo", "final Bravo", "save Bravo", "rename Bravo",
                                               "cancel summary " + idC, "no final Charlie", "stop " + idA}));
}

TEST(MeetingListAccessibility, ARowOffersItsOwnActionsByName) {
    ListFixture fixture({{idA, SessionState::recording}});
    // The accessible is asked from the widget in the name column, so the list must be laid out and
    // its rows must have their widgets.
    ASSERT_TRUE(apptests::listAtWidth(fixture.pane(), 600));
    std::vector<std::string> opened;
    fixture.pane().onOpen = [&opened](const SessionSummary& meeting) { opened.push_back(meeting.id); };
    // Looks the row up anew at each call and keeps no pointer, because a row can move or get
    // another widget when the list changes. The checks are EXPECT because a lambda that returns a
    // value cannot use ASSERT.
    const auto accessibleOf = [&](const std::string& id) {
        const QModelIndex index = fixture.table().model()->index(fixture.rowOf(id), MeetingGridColumn::name);
        auto* row = dynamic_cast<MeetingRowView*>(fixture.table().indexWidget(index));
        EXPECT_NE(row, nullptr);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(row);
        EXPECT_NE(accessible, nullptr);
        EXPECT_NE(accessible->actionInterface(), nullptr);
        return accessible->actionInterface();
    };
    // Qt may add action names of its own to a widget's accessible, so the list is cut down to
    // those kindNamed() knows.
    const auto ours = [](QAccessibleActionInterface* actions) {
        std::vector<std::string> found;
        for (const QString& name : actions->actionNames()) {
            if (MeetingRowAccessible::kindNamed(name.toStdString())) found.push_back(name.toStdString());
        }
        return found;
    };
    struct Case {
        std::string id;
        std::vector<std::string> names;
    };
    // The meeting being recorded does not offer Delete at all, whereas in the menus the entry
    // stays and is disabled.
    const std::vector<Case> cases{
        {idA, {"Open", "View Transcript", "Copy Path"}},
        {idB, {"Open", "View Transcript", "Copy Path", "Delete Meeting\u2026"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.id);
        EXPECT_EQ(ours(accessibleOf(test.id)), test.names);
    }

    // B is selected while the actions below are run on C, so a mix-up between the selection and
    // the row would show.
    fixture.selectIDs({idB});
    QCoreApplication::processEvents();
    accessibleOf(idC)->doAction(QStringLiteral("Copy Path"));
    // Copy Path took the folder of C although B was selected.
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), fixture.meetingOf(idC)->directory.string());
    accessibleOf(idC)->doAction(QStringLiteral("Open"));
    EXPECT_EQ(opened, std::vector<std::string>{idC});
    // Open also moves the selection to the row it was run on.
    EXPECT_EQ(fixture.selectedIDs(), std::vector<std::string>{idC}) << "a row's action acts on its own meeting";
}

}  // namespace MeetingListActionsTests
}  // namespace auren
