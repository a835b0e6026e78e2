/*
 * Checks how the reading side and the pronunciations sheet join the main window through the app's
 * hooks. Each install step wraps the handler it finds: it takes the section or action it knows and
 * passes the rest on, so a test sets its own handler first and watches what still reaches it. The
 * tests also cover which player the Reading section uses and when a sheet may open. Hooks are
 * cleared before the locals their handlers refer to go away.
 */
#include "AurenApp/Delegate/AppReading.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QWidget>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AppPronunciations.hpp"
#include "AurenAppModel/Settings/SetupAction.hpp"
#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenApp/Reading/Section/ReadingPane.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenApp/Reading/Section/ReadingList.hpp"
#include "AurenApp/Reading/Section/ReadingSectionParts.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Pronunciation/PronunciationsSheet.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "AurenAppModelTests/Reading/ReadingControllerHarness.hpp"
#include "Support/TestEnv.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace AppReadingSectionTests {

using ReadingControllerHarness::Controller;

TEST(AppReadingSection, TheReadingSectionIsTheReadingPaneOverTheAppsController) {
    apptests::testApplication();
    Controller reading;
    reading.launch();
    AppHooks hooks = AppHooks::absent();
    int earlier = 0;
    // Set before the section is installed, so it becomes the maker that other sections fall back
    // to. The counter shows how often that happens.
    hooks.settings.makeSectionPane = [&earlier](MainSection) -> QWidget* {
        earlier += 1;
        return nullptr;
    };
    const std::shared_ptr<AppReading> side =
        AppReading::install(hooks, reading.controller, [](const ReadingQuitAlert& alert) { return alert.escapeButton; });
    const AppParts parts{.env = testsupport::testEnv(),
                         .main = reading.loop.main,
                         .defaults = UserDefaults(reading.home.path / "config", testsupport::testEnv())};
    side->installSection(hooks, parts, Environment{{"HOME", reading.home.path.string()}});

    // The people section reaches the earlier maker, which returns null and raises the count to 1.
    // The reading section below must leave it at 1.
    EXPECT_EQ(hooks.settings.makeSectionPane(MainSection::people), nullptr);
    EXPECT_EQ(earlier, 1) << "other sections stay with the makers before";
    // The hook returns a bare pointer, and the test takes ownership of the widget.
    std::unique_ptr<QWidget> made(hooks.settings.makeSectionPane(MainSection::reading));
    auto* pane = dynamic_cast<ReadingPane*>(made.get());
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(earlier, 1);
    EXPECT_TRUE(pane->list().rows().empty());
    EXPECT_EQ(side->player(reading.loop.main), side->player(reading.loop.main)) << "one player for the app";
    // The pane goes before the hooks and the controller it was made over.
    made.reset();
    // `earlier` was declared after `hooks` and would be destroyed first, so the handler that
    // refers to it is dropped here.
    hooks = AppHooks::absent();
}

// With read-aloud installed, the section plays on read-aloud's player, and
// what read-aloud plays goes on when the main window closes.
TEST(AppReadingSection, TheSectionSharesReadAloudsPlayer) {
    apptests::testApplication();
    Controller reading;
    reading.launch();
    AppHooks hooks = AppHooks::absent();
    const std::shared_ptr<ReadingPlayer> readAloudPlayer =
        ReadingSectionParts::player(reading.loop.main, reading.loop.workers.timer());
    const UUID readAloud = UUID::random();
    // These two hooks stand in for an installed read-aloud. They are set before the section is
    // made, so the pane can find the shared player.
    hooks.settings.readingPlayer = [readAloudPlayer] { return readAloudPlayer; };
    hooks.settings.playsWithoutWindow = [readAloud](const UUID& id) { return id == readAloud; };
    const std::shared_ptr<AppReading> side =
        AppReading::install(hooks, reading.controller, [](const ReadingQuitAlert& alert) { return alert.escapeButton; });
    const AppParts parts{.env = testsupport::testEnv(),
                         .main = reading.loop.main,
                         .defaults = UserDefaults(reading.home.path / "config", testsupport::testEnv())};
    side->installSection(hooks, parts, Environment{{"HOME", reading.home.path.string()}});

    std::unique_ptr<QWidget> made(hooks.settings.makeSectionPane(MainSection::reading));
    auto* pane = dynamic_cast<ReadingPane*>(made.get());
    ASSERT_NE(pane, nullptr);
    // A set callback shows that the list listens to this player. The side's own player, asked for
    // in the next check, must have none, or the section would follow the wrong one.
    EXPECT_TRUE(readAloudPlayer->onChange) << "the list follows read-aloud's player";
    EXPECT_FALSE(side->player(reading.loop.main)->onChange) << "the side's own player is not used";
    // The pane passes the question on to the hook, which says yes to this one id only.
    EXPECT_TRUE(pane->playsWithoutWindow(readAloud));
    EXPECT_FALSE(pane->playsWithoutWindow(UUID::random()));
    // The player outlives the pane, held by the test and the hook, so the pane has to take its
    // callback back; one left behind would point at a destroyed list.
    made.reset();
    EXPECT_FALSE(readAloudPlayer->onChange) << "the list lets the player go with it";
    hooks = AppHooks::absent();
}

TEST(AppReadingSection, PronunciationsOpenOnlyOnAMainWindow) {
    apptests::testApplication();
    Controller reading;
    reading.launch();
    AppHooks hooks = AppHooks::absent();
    std::vector<SetupAction> earlier;
    // Stands for the handler installed earlier and records the actions that are passed down to it.
    hooks.settings.performReadingSetup = [&earlier](SetupAction action) { earlier.push_back(action); };
    const std::shared_ptr<AppReading> side =
        AppReading::install(hooks, reading.controller, [](const ReadingQuitAlert& alert) { return alert.escapeButton; });
    AppParts parts{.env = testsupport::testEnv(),
                   .main = reading.loop.main,
                   .defaults = UserDefaults(reading.home.path / "config", testsupport::testEnv())};
    parts.supportFolder = reading.home.path / "support";
    const std::shared_ptr<AppPronunciations> pronunciations = AppPronunciations::install(hooks, parts, side);
    // No delegate, so no main window: nothing opens.
    EXPECT_FALSE(pronunciations->show());
    // Two actions are performed but one is recorded: the pronunciations action is used up even
    // though no sheet can open, and readSelection falls through.
    hooks.settings.performReadingSetup(SetupAction::pronunciations);
    hooks.settings.performReadingSetup(SetupAction::readSelection);
    EXPECT_EQ(earlier, std::vector<SetupAction>{SetupAction::readSelection}) << "the other actions stay with the handler before";
    // Clears the handler that writes to `earlier` before that vector is destroyed.
    hooks = AppHooks::absent();
}

TEST(AppReadingSection, PronunciationsOpenOnceOnTheMainWindow) {
    apptests::DelegateSettingsHarness harness("pronunciations-sheet");
    Controller reading;
    reading.launch();
    const std::shared_ptr<AppReading> side =
        AppReading::install(harness.hooks, reading.controller, [](const ReadingQuitAlert& alert) { return alert.escapeButton; });
    AppParts parts{.env = testsupport::testEnv(), .main = harness.main, .defaults = harness.defaults()};
    parts.supportFolder = harness.support;
    // Installed before the delegate is made, then bound to it afterwards. Until a main window is
    // up, `show()` still returns false.
    const std::shared_ptr<AppPronunciations> pronunciations = AppPronunciations::install(harness.hooks, parts, side);
    AurenAppDelegate& delegate = harness.make();
    pronunciations->bind(harness.delegate);
    EXPECT_FALSE(pronunciations->show()) << "no main window yet";

    QMainWindow* const window = delegate.mainWindowController().window();
    window->show();
    QApplication::processEvents();
    const auto sheets = [window] {
        int open = 0;
        // Counts visible sheets rather than child objects, since a closed sheet may remain a child
        // of the window for a while.
        for (const PronunciationsSheet* sheet : window->findChildren<PronunciationsSheet*>()) open += sheet->isVisible() ? 1 : 0;
        return open;
    };
    // The first sheet opens through the settings hook and the second attempt calls `show()`
    // directly; both have to respect a sheet that is already open.
    harness.hooks.settings.performReadingSetup(SetupAction::pronunciations);
    EXPECT_EQ(sheets(), 1);
    EXPECT_FALSE(pronunciations->show()) << "a sheet is open already";
    EXPECT_EQ(sheets(), 1);
    window->findChild<PronunciationsSheet*>()->reject();
    QApplication::processEvents();
    EXPECT_EQ(sheets(), 0);

    // Another window-modal dialog of the main window keeps it closed too.
    auto* other = new QMessageBox(window);
    other->setWindowModality(Qt::WindowModal);
    // `open()` returns at once, so the box is still up when the next line tries to show the sheet.
    other->open();
    EXPECT_FALSE(pronunciations->show());
    other->close();
    // Removed by hand so that the window has no other modal dialog left when the sheet is tried
    // again.
    delete other;
    EXPECT_TRUE(pronunciations->show());
    for (PronunciationsSheet* sheet : window->findChildren<PronunciationsSheet*>()) sheet->reject();
    // Work on the executor and Qt events can each queue more of the other, so both are run in
    // turn. The fixed number of rounds keeps the test from hanging.
    for (int round = 0; round < 20; ++round) {
        harness.main->runUntilIdle();
        QApplication::processEvents();
    }
}

}  // namespace AppReadingSectionTests
}  // namespace auren
