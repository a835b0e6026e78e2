/*
 * Checks the ways the main window is opened (at launch, by section tag, from the menu, by a reopen
 * request) and what is remembered about it: the last section, the sidebar, the split and the
 * appearance. Tests with a delegate store their preferences first, make or launch it, drive its
 * window side, and compare the window with the stored JSON and the recorded calls. Window state
 * and some saves arrive through the event loop, so those checks pump events first. The tray icon
 * test needs no delegate, and the appearance test changes the look of the whole application and
 * sets it again at the end.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>

#include "AurenApp/Delegate/SectionPlaceholder.hpp"
#include "AurenApp/MainWindow/History/PlaceholderPane.hpp"
#include "AurenApp/Settings/SettingsPane.hpp"
#include "AurenApp/StatusItem/TrayStatusItem.hpp"
#include "Delegate/DelegateSettingsHarness.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace MainWindowOpeningTests {

using apptests::DelegateSettingsHarness;

// The text of the section's placeholder; none when it shows another widget.
std::optional<std::string> placeholderText(const MainWindowController& window, MainSection section) {
    // A section without a widget gives an empty result rather than a null access, so a comparison
    // with the expected text simply fails.
    QWidget* const made = window.existingController(section);
    if (made == nullptr || made->objectName() != QStringLiteral("placeholder")) return std::nullopt;
    const auto* pane = dynamic_cast<const PlaceholderPane*>(made);
    return pane ? std::optional<std::string>(pane->textLabel()->text().toStdString()) : std::nullopt;
}

// Runs each case with a harness of its own, so no window or stored value carries over to the next.
TEST(MainWindowOpeningLaunch, OpensOnTheRightSection) {
    struct Case {
        const char* name;
        nlohmann::json stored;
        bool meetingRecording;
        // Empty means that no window may exist at all, not merely that it is hidden.
        std::optional<MainSection> shown;
    };
    // The cases cover the fallbacks. A flag that is not a boolean ("no") counts as unset and the
    // window opens, a last section of settings or an unknown name falls back to history, and a
    // running recording shows meetings even though reading was stored.
    const Case cases[] = {
        {"nothing stored", nlohmann::json::object(), false, MainSection::history},
        {"not at launch", {{"openWindowAtLaunch", false}, {"mainWindowLastSection", "people"}}, false, std::nullopt},
        {"not a flag", {{"openWindowAtLaunch", "no"}}, false, MainSection::history},
        {"last people", {{"mainWindowLastSection", "people"}}, false, MainSection::people},
        {"last settings", {{"mainWindowLastSection", "settings"}}, false, MainSection::history},
        {"unknown name", {{"mainWindowLastSection", "archive"}}, false, MainSection::history},
        {"recording", {{"mainWindowLastSection", "reading"}}, true, MainSection::meetings},
    };
    for (const Case& item : cases) {
        DelegateSettingsHarness harness("launch-window");
        // Must come before make, so that the delegate starts with these values.
        harness.storeDefaults(item.stored);
        harness.meetingRecording = item.meetingRecording;
        AurenAppDelegate& delegate = harness.make();
        delegate.mainWindowSide().openMainWindowAtLaunch();
        harness.main->runUntilIdle();
        if (!item.shown) {
            EXPECT_EQ(delegate.mainWindow(), nullptr) << item.name;
            // Leaves the case here, as the checks below need a window.
            continue;
        }
        ASSERT_NE(delegate.mainWindow(), nullptr) << item.name;
        EXPECT_TRUE(delegate.mainWindow()->window()->isVisible()) << item.name;
        EXPECT_EQ(delegate.mainWindow()->current(), item.shown) << item.name;
    }
}

// Opening Settings must leave the stored section alone, or the next launch would lose the place
// where the user was working.
TEST(MainWindowOpeningSections, TheLastSectionIsKeptButNeverSettings) {
    DelegateSettingsHarness harness("sections-last");
    AurenAppDelegate& delegate = harness.make();
    delegate.mainWindowSide().showMainSection(MainSections::tag(MainSection::people));
    EXPECT_EQ(harness.stored("mainWindowLastSection"), nlohmann::json("people"));
    delegate.mainWindowSide().showSettingsFromMenu();
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::settings);
    EXPECT_EQ(harness.stored("mainWindowLastSection"), nlohmann::json("people"));
    // The call list is not cleared by make, so this covers both sections shown above: the history
    // was reloaded once in all.
    EXPECT_EQ(harness.count("reloadHistory"), 1);

    // The next run opens where the user was before Settings.
    DelegateSettingsHarness next("sections-last");
    // Carries only the stored section over, so the second delegate knows nothing else about the
    // first run.
    next.storeDefaults({{"mainWindowLastSection", *harness.stored("mainWindowLastSection")}});
    AurenAppDelegate& later = next.make();
    // Read before a window exists, so the value comes from the stored defaults and not from what
    // is on screen.
    EXPECT_EQ(later.mainWindowSide().lastMainSection(), MainSection::people);
    later.mainWindowSide().showMainWindowFromMenu();
    EXPECT_EQ(later.mainWindow()->current(), MainSection::people);
}

// Visits all sections, then checks which widget each one received: the hook's own, the Settings
// pane or a placeholder with its text.
TEST(MainWindowOpeningSections, EachSectionGetsItsPaneOrAPlaceholder) {
    DelegateSettingsHarness harness("sections-panes");
    QWidget* reading = nullptr;
    // Set before make. The null answer for other sections means the hook has no pane for them,
    // which is what leads to the placeholders checked below.
    harness.hooks.settings.makeSectionPane = [&reading](MainSection section) -> QWidget* {
        if (section != MainSection::reading) return nullptr;
        // Kept in the outer variable so the test can later check that the window holds this very
        // widget and not a copy or placeholder.
        reading = new QLabel(QStringLiteral("Reading pane"));
        return reading;
    };
    AurenAppDelegate& delegate = harness.make();
    for (const MainSection section : MainSections::all) {
        delegate.mainWindowSide().showMainSection(MainSections::tag(section));
    }
    const MainWindowController& window = *delegate.mainWindow();
    // The harness was given no makeMeetings, so this section shows the text for unavailable
    // meetings instead of its usual one.
    EXPECT_EQ(placeholderText(window, MainSection::meetings),
              std::optional<std::string>(SectionPlaceholder::meetingsUnavailableText));
    EXPECT_EQ(placeholderText(window, MainSection::history), SectionPlaceholder::text(MainSection::history));
    EXPECT_EQ(placeholderText(window, MainSection::tidy), SectionPlaceholder::text(MainSection::tidy));
    EXPECT_EQ(window.existingController(MainSection::reading), reading);
    // The hook returned null for this section too, yet it gets the real Settings pane.
    EXPECT_NE(dynamic_cast<SettingsPane*>(window.existingController(MainSection::settings)), nullptr);
}

// Follows each change through three places: the stored defaults, the delegate where it keeps the
// value, and the state the pane shows afterwards.
TEST(MainWindowOpeningSections, TheSettingsControlsReachTheDelegate) {
    DelegateSettingsHarness harness("sections-controls");
    AurenAppDelegate& delegate = harness.launch();
    harness.loadLanguages();
    delegate.mainWindowSide().showSettingsFromMenu();
    // Looked up only once Settings is open, because the pane is found through the window.
    SettingsPane* const pane = SettingsPane::current(*delegate.mainWindow());
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->control(SetupAction::toggleFillers), nullptr);
    // One click stores false, so the switch was on with nothing stored.
    pane->control(SetupAction::toggleFillers)->click();
    EXPECT_EQ(harness.stored("removeFillers"), nlohmann::json(false));
    // The pane shows the change at once.
    EXPECT_FALSE(pane->shown()->removeFillers);

    // Finds the entry by its data and not by position, so the order of the list may change. A
    // missing choice gives -1, which the next check stops on.
    const int index = pane->shortcutPopUp()->findData(static_cast<int>(HotkeyChoice::controlOptionSpace));
    ASSERT_GE(index, 0);
    pane->shortcutPopUp()->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sends it
    // by hand.
    Q_EMIT pane->shortcutPopUp()->activated(index);
    EXPECT_EQ(delegate.shortcut, HotkeyChoice::controlOptionSpace);
    EXPECT_EQ(harness.stored("shortcut"), nlohmann::json("controlOptionSpace"));
    EXPECT_EQ(pane->shown()->shortcut, HotkeyChoice::controlOptionSpace);

    // The preview's opacity is stored and kept for the overlay.
    ASSERT_TRUE(pane->opacitySlider()->isEnabled());
    // The slider counts in percent and the stored value is a fraction: 55 becomes 0.55.
    pane->opacitySlider()->setValue(55);
    ASSERT_TRUE(harness.stored("previewOpacity").has_value());
    // The stored number has been through JSON, so it is compared with a small tolerance.
    EXPECT_NEAR(harness.stored("previewOpacity")->get<double>(), 0.55, 1e-9);
    EXPECT_DOUBLE_EQ(delegate.overlayOpacity, 0.55);
    EXPECT_DOUBLE_EQ(pane->shown()->previewOpacity, 0.55);
}

// Tags outside the known sections must not even create the window, while tag 4 opens reading.
TEST(MainWindowOpeningMenu, TagsOpenTheirSectionAndOthersNothing) {
    DelegateSettingsHarness harness("menu-tags");
    AurenAppDelegate& delegate = harness.make();
    delegate.mainWindowSide().showMainSection(7);
    delegate.mainWindowSide().showMainSection(-1);
    EXPECT_EQ(delegate.mainWindow(), nullptr);
    // With no window there is no search field to focus, and the call reports that with false.
    EXPECT_FALSE(delegate.mainWindowSide().focusSearch());
    delegate.mainWindowSide().showMainSection(4);
    ASSERT_NE(delegate.mainWindow(), nullptr);
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::reading);
    // Counts over all three calls, so the two unknown tags did not ask for a dock presence either.
    EXPECT_EQ(harness.count("setDockPresence:true:main"), 1);
}

// The result tells who handles the request: false when the delegate has opened or restored the
// window itself, true when the window is already visible and the default handling may go ahead.
TEST(MainWindowOpeningMenu, TheReopenRestoresOrOpensTheWindow) {
    DelegateSettingsHarness harness("reopen");
    harness.storeDefaults({{"mainWindowLastSection", "tidy"}});
    AurenAppDelegate& delegate = harness.make();
    // No window yet: it opens on the last section.
    EXPECT_FALSE(delegate.mainWindowSide().applicationShouldHandleReopen());
    ASSERT_NE(delegate.mainWindow(), nullptr);
    // The same pointer is used to the end of the test, so closing must only hide the window and a
    // reopen must show that window again.
    QMainWindow* const window = delegate.mainWindow()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::tidy);
    // Visible: the default handling.
    EXPECT_TRUE(delegate.mainWindowSide().applicationShouldHandleReopen());

    delegate.mainWindowSide().showMainSection(MainSections::tag(MainSection::people));
    // The window system shows windows asynchronously, so the test waits for exposure before it
    // minimises.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->showMinimized();
    // The minimised state arrives as an event, hence the wait. Without it the reopen could still
    // find a normal visible window.
    ASSERT_TRUE(harness.runUntil([&] { return window->isMinimized(); }));
    EXPECT_FALSE(delegate.mainWindowSide().applicationShouldHandleReopen());
    ASSERT_TRUE(harness.runUntil([&] { return !window->isMinimized() && window->isVisible(); }));
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::people);

    window->close();
    ASSERT_TRUE(harness.runUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(harness.count("setDockPresence:false:main"), 1);
    EXPECT_FALSE(delegate.mainWindowSide().applicationShouldHandleReopen());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::people);
}

// Needs launch rather than make, because the status item is made during the launch.
TEST(MainWindowOpeningMenu, OpenMurmelAndTheIconsClickOpenTheLastSection) {
    DelegateSettingsHarness harness("menu-open");
    harness.storeDefaults({{"mainWindowLastSection", "reading"}});
    AurenAppDelegate& delegate = harness.launch();
    ASSERT_NE(harness.statusItem, nullptr);
    // The launch steps alone open no window, so the one that appears next comes from the menu
    // item.
    EXPECT_EQ(delegate.mainWindow(), nullptr);
    ASSERT_TRUE(harness.statusItem->choose("Open Murmel"));
    ASSERT_NE(delegate.mainWindow(), nullptr);
    QMainWindow* const window = delegate.mainWindow()->window();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::reading);

    window->close();
    ASSERT_TRUE(harness.runUntil([&] { return !window->isVisible(); }));
    // Calling an empty std::function throws, so the handler is checked before it is used.
    ASSERT_TRUE(harness.statusItem->reopen);
    harness.statusItem->reopen();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(delegate.mainWindow()->current(), MainSection::reading);
}

// The click reasons are emitted by hand, so no real tray is needed. Trigger, the plain click,
// reopens and Context does not, which leaves the count at 1.
TEST(MainWindowOpeningMenu, ALeftClickOnTheTrayIconReopens) {
    apptests::testApplication();
    TrayStatusItem item;
    int reopened = 0;
    item.setReopenHandler([&reopened] { ++reopened; });
    Q_EMIT item.icon()->activated(QSystemTrayIcon::Trigger);
    Q_EMIT item.icon()->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(reopened, 1);
    // The plain click must not open the menu as well.
    EXPECT_FALSE(item.menu()->isVisible());
}

TEST(MainWindowOpeningLayout, TheSplitAndTheSidebarAreKeptUnderTheAppsNames) {
    DelegateSettingsHarness harness("layout");
    AurenAppDelegate& delegate = harness.make();
    delegate.mainWindowSide().showMainWindowFromMenu();
    delegate.mainWindow()->setSidebarCollapsed(true);
    // Lets work posted by the collapse run before the stored value is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(harness.stored("mainWindowSidebarHidden"), nlohmann::json(true));
    delegate.mainWindow()->setSidebarCollapsed(false);
    delegate.mainWindow()->splitter()->setSizes({260, 500});
    // Qt emits splitterMoved when a handle is dragged, not when setSizes is called, so the test
    // sends the signal itself.
    Q_EMIT delegate.mainWindow()->splitter()->splitterMoved(260, 1);
    QCoreApplication::processEvents();
    // Only the presence of the saved split is checked, since the exact sizes depend on the layout.
    EXPECT_TRUE(harness.stored("MurmelMainSplit").has_value());
}

// ---- The appearance ----

TEST(MainWindowOpeningAppearance, DarkLooksAsStoredAndSystemGivesThePlatformLookBack) {
    // Goes from system to dark, to light and back to system, and expects the platform's own
    // palette and style to return unchanged.
    apptests::testApplication();
    apptests::useFixedLook();
    // A platform look of its own, unlike both of the app's.
    QApplication::setStyle(QStringLiteral("Windows"));
    QPalette tinted = QApplication::palette();
    tinted.setColor(QPalette::Window, QColor(0xd0, 0xe0, 0xf0));
    QApplication::setPalette(tinted);
    // Read back after setting, so the later comparisons use the palette as Qt holds it.
    const QPalette platform = QApplication::palette();
    const QString platformStyle = QApplication::style()->name();
    {
        DelegateSettingsHarness harness("appearance");
        // The harness installs a hook that does nothing. Clearing it lets the delegate change the
        // real application look.
        harness.hooks.applyAppearance = nullptr;
        AurenAppDelegate& delegate = harness.make();
        delegate.mainWindowSide().applyAppearance();
        // With no appearance stored, the platform look is left untouched.
        EXPECT_EQ(QApplication::palette(), platform);

        delegate.mainWindowSide().changeAppearance(AppearanceChoice::dark);
        EXPECT_EQ(harness.stored("appearance"), nlohmann::json("dark"));
        // Lightness runs from 0 to 255, so below 80 is clearly dark and above 180, as checked for
        // light, clearly bright.
        EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 80);
        // Made after the switch to dark, so it takes on that palette. It has no parent shown here
        // and is deleted by hand below.
        QWidget* placeholder = SectionPlaceholder::make(MainSection::tidy, SectionPlaceholder::text(MainSection::tidy));
        placeholder->resize(420, 220);
        placeholder->show();
        QCoreApplication::processEvents();
        // The stored picture: Tests/Fixtures/AurenApp/appearance-dark.png.
        apptests::expectLooksAsStored(placeholder->grab().toImage(), "appearance-dark");
        delete placeholder;

        delegate.mainWindowSide().changeAppearance(AppearanceChoice::light);
        EXPECT_GT(QApplication::palette().color(QPalette::Window).lightness(), 180);
        delegate.mainWindowSide().changeAppearance(AppearanceChoice::system);
        EXPECT_EQ(harness.stored("appearance"), nlohmann::json("system"));
        // The app's light look was in force just before, so this shows that the saved platform
        // palette came back and not merely a light one.
        EXPECT_EQ(QApplication::palette(), platform);
        EXPECT_EQ(QApplication::style()->name(), platformStyle);
    }
    // Palette and style belong to the whole process, so the fixed look is set again for the tests
    // that follow, after the harness is gone.
    apptests::useFixedLook();
}

}  // namespace MainWindowOpeningTests
}  // namespace auren
