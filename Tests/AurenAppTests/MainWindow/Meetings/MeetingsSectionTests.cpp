/*
 * Checks how a meetings pane is built from its parts and how the main window opens on it. The
 * first test never shows the pane: it gives it a manual executor and timer, calls the hooks of the
 * pane's request directly and watches the shared registry of uses and the owner's callbacks. The
 * second stores real meeting folders, opens the window with one meeting chosen, waits in the Qt
 * event loop for the reads and compares titles, selection and a stored picture. Its clock, time
 * zone, free space and window size are fixed, so that the result does not depend on the day or the
 * machine.
 */
#include "AurenApp/MainWindow/Meetings/MeetingsSection.hpp"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include <unicode/timezone.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenContent/WebPages/QtMainExecutor.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowHover.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Workspace/Controller/SessionUses.hpp"
#include "MainWindow/Meetings/MeetingsPaneFixture.hpp"
#include "StoredScreenshot.hpp"
#include "Support/SessionFolders.hpp"

namespace auren {
namespace MeetingsSectionTests {

using apptests::paneDay;
using apptests::paneHour;
using apptests::paneNow;

TEST(MeetingsSection, ThePaneClaimsMeetingsInTheRegistryOfSessionsInUse) {
    // Qt needs its application object before the first widget is created.
    apptests::testApplication();
    testsupport::TemporaryFolder folder;
    WorkerPool workers(1, "section-tests");
    const auto main = std::make_shared<ManualExecutor>(workers);
    SessionUses uses(SessionUses::Setup{});
    // Claimed before the pane is built, so the pane has to take over uses that already exist, not
    // just later changes.
    uses.beginUsing("S1", "Deleting audio\u2026");
    bool controllerGone = false;
    MeetingsSectionParts parts{
        .env = testsupport::testEnv(),
        .main = main,
        .timer = std::make_shared<ManualTimer>(),
        .defaults = UserDefaults(folder / "config", testsupport::testEnv()),
        .sessionsFolder = folder / "Sessions",
        .catalog = MeetingCatalogRead::Dependencies::live(testsupport::testEnv(), folder / "Support"),
        .uses = [&]() -> SessionUses* { return controllerGone ? nullptr : &uses; },
    };
    std::vector<std::pair<MeetingsPaneAction, std::string>> performed;
    // Both hooks have to be set before makeMeetingsPane, which receives the parts as they are at
    // that moment.
    parts.perform = [&](MeetingsPaneAction action, const SessionSummary& meeting) {
        performed.emplace_back(action, meeting.id);
    };
    std::vector<std::string> reviewed;
    parts.openReview = [&](const SessionSummary& meeting) { reviewed.push_back(meeting.id); };
    const std::unique_ptr<MeetingsPane> pane(MeetingsSection::makeMeetingsPane(parts));

    EXPECT_EQ(pane->work().running, (std::map<std::string, std::string>{{"S1", "Deleting audio\u2026"}}));
    EXPECT_EQ(pane->readsStarted(), 0) << "nothing is read before the section shows";
    const auto& request = pane->request();
    EXPECT_EQ(request.root, folder / "Sessions");
    // A claim fails while the meeting has a use, and S1 got one above. S2 is free, so its claim
    // succeeds and shows up in the same registry until endUsing removes it.
    EXPECT_FALSE(request.beginUsing("S1", "Renaming\u2026")) << "in use already";
    EXPECT_TRUE(request.beginUsing("S2", "Saving transcript\u2026"));
    EXPECT_EQ(uses.use("S2"), "Saving transcript\u2026");
    request.endUsing("S2");
    EXPECT_EQ(uses.use("S2"), std::nullopt);
    controllerGone = true;
    // S3 is not in use; the claim fails only because there is no registry to hold it.
    EXPECT_FALSE(request.beginUsing("S3", "Renaming\u2026"));

    SessionSummary row;
    row.id = "S1";
    row.name = "Weekly sync";
    EXPECT_EQ(request.liveHeader("S1", row), (LiveMeetingHeader{"Weekly sync", LiveMeetingPhase::saved, ""}));
    // With no row to take a name from, the header falls back to a general one.
    EXPECT_EQ(request.liveHeader("S9", std::nullopt).name, "Meeting");

    // One action on one meeting goes to the owner.
    request.perform(MeetingsPaneAction::deleteAudio, row);
    EXPECT_EQ(performed, (std::vector<std::pair<MeetingsPaneAction, std::string>>{{MeetingsPaneAction::deleteAudio, "S1"}}));
    // The owner's hook opens a meeting's review.
    request.openReview(row);
    EXPECT_EQ(reviewed, (std::vector<std::string>{"S1"}));

    // Opened from the list, a meeting that can be reviewed opens its review;
    // any other shows its one-meeting view and asks for no review, which
    // would only fail to load.
    struct Opening {
        const char* id;
        SessionState state;
        std::optional<std::string> runID;
        // True only for a complete meeting with a run that is not in use. S1 is complete and has a
        // run but is still claimed from the start of the test, while S7 is complete but has no
        // run.
        bool reviews;
    };
    ASSERT_TRUE(pane->onOpen);
    for (const Opening& opening : {Opening{"S4", SessionState::complete, "R4", true},
                                   Opening{"S1", SessionState::complete, "R1", false},  // in use
                                   Opening{"S5", SessionState::recording, std::nullopt, false},
                                   Opening{"S6", SessionState::processing, "R6", false},
                                   Opening{"S7", SessionState::complete, std::nullopt, false}}) {
        SCOPED_TRACE(opening.id);
        // Still holds S1 from the direct call above, or the ID of the previous opening, so it has
        // to be emptied for each one.
        reviewed.clear();
        SessionSummary meeting;
        meeting.id = opening.id;
        meeting.name = "Weekly sync";
        meeting.directory = folder / "Sessions" / (std::string(opening.id) + ".auren");
        meeting.state = opening.state;
        meeting.runID = opening.runID;
        pane->onOpen(meeting);
        EXPECT_EQ(reviewed, opening.reviews ? std::vector<std::string>{opening.id} : std::vector<std::string>{});
        // The one-meeting view is expected only where no review opens, so the rest is skipped for
        // S4.
        if (opening.reviews) continue;
        const LiveMeetingView* shown = pane->navigation().live();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->sessionID(), opening.id);
    }
}

// The app's main window opened on the Meetings section of a sessions folder
// made by the session archive: its day groups and titles, the chosen
// meeting selected.
TEST(MeetingsSection, TheMainWindowOpenedOnMeetingsShowsTheDayGroupsAndTitles) {
    QApplication& application = apptests::testApplication();
    // Set before the window is made, since the picture at the end depends on it.
    apptests::useFixedLook();
    // adoptDefault takes ownership of the zone. Day groups follow the local date, so another zone
    // could move a meeting to a different group.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8("UTC")));
    testsupport::SessionFolders folders;
    struct Made {
        std::string name;
        // Age in seconds before paneNow. Standup, at 5 hours, still falls on today, while Customer
        // call, at a day and an hour, falls on yesterday.
        std::int64_t ago;
    };
    std::vector<std::string> ids;
    for (const auto& made : std::vector<Made>{{"Design review", 2 * paneHour},
                                              {"Standup", 5 * paneHour},
                                              {"Customer call", paneDay + paneHour},
                                              {"Quarterly planning", 30 * paneDay}}) {
        const auto built = folders.finished(testsupport::MeetingRequest{.name = made.name});
        // The archive makes the meeting first; its date is then moved back to the wanted age.
        testsupport::SessionFolders::backDate(built.folder, dateFromUnixSeconds(paneNow - made.ago));
        ids.push_back(built.id);
    }

    SystemEnv env = testsupport::testEnv();
    // The same instant the ages are counted from. With the real clock the groups would change as
    // the days pass.
    env.wallNow = [] { return dateFromUnixSeconds(paneNow); };
    WorkerPool workers(2, "section-window");
    const auto main = std::make_shared<QtMainExecutor>(&workers);
    auto catalog = MeetingCatalogRead::Dependencies::live(env, folders.support());
    // The footer is part of the picture, so the free space must not come from the real disk.
    catalog.freeBytes = [](const std::filesystem::path&) { return std::optional<std::int64_t>(120'500'000'000); };
    const MeetingsSectionParts parts{
        .env = env,
        .main = main,
        .timer = workers.timer(),
        .defaults = UserDefaults(folders.path() / "config", env),
        .sessionsFolder = folders.sessions(),
        .catalog = catalog,
        .uses = [] { return static_cast<SessionUses*>(nullptr); },
    };
    // Declared after the worker pool and the parts, so it is destroyed before them; makeSection
    // refers to the parts by reference.
    MainWindowController controller(MainWindowController::Request{
        .autosave = MainWindowAutosave{"MurmelMainSplit", "mainWindowSidebarHidden", std::nullopt},
        .makeSection = [&](MainSection section) -> QWidget* {
            if (section != MainSection::meetings) return nullptr;
            return MeetingsSection::makeMeetingsPane(parts);
        },
        .defaults = UserDefaults(folders.path() / "config", env),
    });
    controller.window()->setFixedSize(900, 520);
    int settingsRefreshed = 0;
    // The chosen meeting is Standup, the second one stored.
    MeetingsSection::showMeetingsWindow(controller, ids[1], [&] { ++settingsRefreshed; });
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    auto* pane = dynamic_cast<MeetingsPane*>(controller.existingController(MainSection::meetings));
    ASSERT_NE(pane, nullptr);
    // Waits until a second read has started and none is loading, so a late result cannot change
    // the rows between the checks and the picture.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane->readsStarted() >= 2 && !pane->loading(); }, 30'000));
    EXPECT_EQ(settingsRefreshed, 1);

    std::vector<std::string> titles;
    for (const auto& row : pane->rows()) {
        titles.push_back(row.isGroup() ? "[" + row.groupTitle + "]" : row.meeting->displayTitle());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"[Today]", "Design review", "Standup", "[Yesterday]",
                                                "Customer call", "[May 2026]", "Quarterly planning"}));
    EXPECT_EQ(pane->selectedSessionIDs(), (std::vector<std::string>{ids[1]}));
    // Compares just the 13 characters of "Meetings use ", because the size after them depends on
    // what the archive wrote.
    EXPECT_EQ(pane->views().footer->text().toStdString().substr(0, 13), "Meetings use ");

    // No row is under the pointer: only the selected row shows its buttons.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->views().rowHover->pointerRow(); }, 5000));
    // A focused field would be drawn differently in the picture. The window may have no focused
    // widget, hence the check.
    if (QWidget* focused = controller.window()->focusWidget()) focused->clearFocus();
    // Lets the pending events for the hover and focus changes run before the window is grabbed.
    application.processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/meetings-list.png.
    apptests::expectLooksAsStored(controller.window()->grab().toImage(), "meetings-list");
    controller.window()->close();
}

}  // namespace MeetingsSectionTests
}  // namespace auren
