/*
 * Drives the Tidy Up section inside a whole app delegate, with a fake tool in place of the real
 * one. The fixture installs the side into the hooks, makes the delegate from them, binds the two,
 * then swaps in a launcher and runner that start the fake tool. The first test goes from the main
 * window's pane to the tool and back, then tries a pane whose delegate is gone. The second sends
 * the application's quit signal during a held run and checks that both the process and its text
 * file go.
 */
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>

#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Tidy/TidyPane.hpp"
#include "AurenAppModel/MainWindow/Tidy/TidyTexts.hpp"
#include "AurenApp/Tidy/AppTidy.hpp"
#include "AurenMeeting/Live/Launch/CommandRunner.hpp"
#include "AurenMeeting/Live/Launch/MaintenanceLauncher.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "Support/StorageTestSupport.hpp"
#include "Support/TestEnv.hpp"
#include "Tidy/TidyTool.hpp"

namespace auren {
namespace AppTidyDelegateTests {

// The side installed with a delegate's hooks and bound to it, the
// delegate's tool parts over the fake tool.
struct TidyDelegate {
    apptests::DelegateSettingsHarness harness{"tidy-delegate"};
    testsupport::TemporaryFolder folder;
    apptests::TidyTool tool{folder.path()};
    std::shared_ptr<AppTidy> side;
    std::shared_ptr<MaintenanceLauncher> maintenance;

    // The order matters: the tool must exist before a launcher is given its path, the side must be
    // in the hooks before the delegate is made with them, and it can be bound only once there is a
    // delegate.
    TidyDelegate() {
        tool.write();
        std::filesystem::create_directories(folder / "tmp");
        // Sets exactly 0700 whatever the umask left, since the runner puts the dictated text into
        // files here.
        std::filesystem::permissions(folder / "tmp", std::filesystem::perms::owner_all);
        const AppParts given{.env = testsupport::testEnv(), .main = harness.main, .defaults = harness.defaults()};
        side = AppTidy::install(harness.hooks, given);
        harness.make();
        side->bind(harness.delegate);
        // The launcher is kept in the fixture as well as in the delegate's state, so the tests can
        // still ask for running processes after the delegate is reset.
        maintenance = MaintenanceLauncher::make(tool.path(), harness.main, harness.workers.timer());
        MeetingAppState& meetings = harness.delegate->meetings();
        meetings.maintenance = maintenance;
        meetings.commands = std::make_shared<CommandRunner>(maintenance, folder / "tmp", testsupport::testEnv());
    }
    ~TidyDelegate() {
        // Waits for the tool processes first: the members are destroyed after this body, and the
        // folder holding the tool and its files goes with them.
        harness.runUntil([this] { return maintenance->runningPIDs().empty(); });
        // The delegate's hooks are left the only owner of the side.
        harness.hooks = AppHooks::absent();
        side.reset();
    }
    TidyDelegate(const TidyDelegate&) = delete;
    TidyDelegate& operator=(const TidyDelegate&) = delete;
};

TEST(AppTidyDelegate, TheMainWindowsTidyUpSectionRunsTheDelegatesTool) {
    TidyDelegate tidy;
    AurenAppDelegate& delegate = *tidy.harness.delegate;
    delegate.mainWindowController().show(MainSection::tidy, true);
    auto* pane = dynamic_cast<TidyPane*>(delegate.mainWindow()->existingController(MainSection::tidy));
    // The cast gives null both for a section that was not made and for one made with another
    // widget, so this one check covers both.
    ASSERT_NE(pane, nullptr);

    // No dictation since the start.
    pane->controls().last->click();
    EXPECT_EQ(pane->controls().status->text().toStdString(), TidyTexts::noDictation);

    // The changes count from the start of the tidied text. In "We should go." location 0 with
    // length 2 is "We", which replaced "we", and location 10 with length 3 is "go.", which
    // replaced "uh go".
    tidy.tool.outcome(TidyCommand::Outcome{.engine = TidyCommand::Engine::apple,
                                           .text = "We should go.",
                                           .parts = {{.original = "we should uh go", .text = "We should go."}},
                                           .changes = {{.location = 0, .length = 2, .removed = "we"},
                                                       {.location = 10, .length = 3, .removed = "uh go"}}});
    pane->controls().input->setPlainText(QStringLiteral("we should uh go"));
    pane->controls().tidy->click();
    ASSERT_TRUE(tidy.harness.runUntil([&] { return pane->review().has_value(); }));
    EXPECT_EQ(pane->controls().status->text().toStdString(), "Tidied with the local model.");
    // One entry means one run, and its text is the input as typed, before any tidying.
    EXPECT_EQ(tidy.tool.lines("texts"), std::vector<std::string>{"we should uh go"});

    // A pane that outlives the delegate starts nothing.
    const std::unique_ptr<QWidget> kept(tidy.harness.hooks.settings.makeSectionPane(MainSection::tidy));
    auto* late = dynamic_cast<TidyPane*>(kept.get());
    ASSERT_NE(late, nullptr);
    // The finished run's process must be gone before the delegate is dropped, so that nothing
    // below can come from a run started earlier.
    tidy.harness.runUntil([&] { return tidy.maintenance->runningPIDs().empty(); });
    tidy.harness.delegate->mainWindow()->window()->hide();
    tidy.harness.delegate.reset();
    // Runs what the delegate's end may have queued on the main executor before the late pane is
    // tried.
    tidy.harness.main->runUntilIdle();
    late->controls().input->setPlainText(QStringLiteral("words"));
    // The fixture still holds the side, so this refusal comes from the delegate being gone and not
    // from a missing side.
    late->tidy();
    EXPECT_EQ(late->controls().status->text().toStdString(), "Cannot tidy: Murmel is quitting.");
    late->install();
    EXPECT_EQ(late->controls().model->text().toStdString(), TidyTexts::installCannotStart);
}

// A suite of its own: the application's quit signal reaches every listener
// of the test program's process.
TEST(AppTidyQuit, TheAppsQuitSendsTheRunningTidyUpSIGTERMAndLeavesNoText) {
    TidyDelegate tidy;
    AurenAppDelegate& delegate = *tidy.harness.delegate;
    delegate.mainWindowController().show(MainSection::tidy, true);
    auto* pane = dynamic_cast<TidyPane*>(delegate.mainWindow()->existingController(MainSection::tidy));
    ASSERT_NE(pane, nullptr);
    // The hold file keeps the tool running, so the quit meets a tidy-up that is still under way.
    tidy.tool.put("tidy.hold", "");
    pane->controls().input->setPlainText(QStringLiteral("words to tidy"));
    pane->controls().tidy->click();
    // The tool notes its input path once it runs; waiting for that line gives both the path and
    // the proof that there is a process to stop.
    ASSERT_TRUE(tidy.harness.runUntil([&] { return tidy.tool.lines("inputs").size() == 1; }));
    const std::filesystem::path input = tidy.tool.lines("inputs")[0];
    ASSERT_TRUE(std::filesystem::exists(input));

    // A direct connection runs the listeners before the call returns, so the next line can expect
    // the file to be gone without running the executor.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_FALSE(std::filesystem::exists(input));
    ASSERT_TRUE(tidy.harness.runUntil([&] { return tidy.tool.lines("terms").size() == 1; }));
    // The hold is still in place here, so the process ends because of the signal and not because
    // it finished its work.
    ASSERT_TRUE(tidy.harness.runUntil([&] { return tidy.maintenance->runningPIDs().empty(); }));
    tidy.tool.drop("tidy.hold");
}

}  // namespace AppTidyDelegateTests
}  // namespace auren
