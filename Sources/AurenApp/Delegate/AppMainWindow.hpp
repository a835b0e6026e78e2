#pragma once

#include <memory>
#include <optional>

#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenAppModel/Shell/AppearanceChoice.hpp"

class QWidget;

namespace auren {

class AppAppearance;
class AurenAppDelegate;
class MainWindowController;
struct AppHooks;
struct AppParts;
struct AppShared;
class Log;

// The delegate's side of the main window: the one window made on first use,
// its sections, what a change of section does, the section it opens on at
// launch, the menu and tray actions that open it, and the app's appearance.
// Owned by the delegate, whose parts and hooks it reaches through the
// shared record and whose Settings, meetings and commands through its
// public face; every callback it hands out holds the delegate weakly. Main
// executor only.
class AppMainWindow {
public:
    AppMainWindow(AurenAppDelegate& app, AppShared& shared);
    ~AppMainWindow();
    AppMainWindow(const AppMainWindow&) = delete;
    AppMainWindow& operator=(const AppMainWindow&) = delete;

    // The one main window, made on first use (closing it keeps it).
    MainWindowController& controller();
    // The window when it was made; null before.
    MainWindowController* window() const noexcept { return window_.get(); }
    // The window's current section, else the stored last one, else History.
    MainSection lastMainSection() const;
    // Opens the window at launch on Meetings while a meeting records, else
    // on the last section; nothing when "openWindowAtLaunch" is false.
    void openMainWindowAtLaunch();
    // The menus' actions: a section by its tag (0 to 6; others ignored), the
    // last section, Settings, the search field (false when there is none to
    // focus: the caller beeps).
    void showMainSection(int tag);
    void showMainWindowFromMenu();
    void showSettingsFromMenu();
    bool focusSearch();
    // The tray icon's click: a minimised window comes back as it was, a
    // hidden one opens on the last section; true when the window shows
    // already (nothing done).
    bool applicationShouldHandleReopen();
    // The stored appearance applied to the whole app; a new choice stored,
    // applied and shown.
    void applyAppearance();
    void changeAppearance(AppearanceChoice choice);

private:
    // The window's section maker and its section-change callback (none: the
    // window closed).
    QWidget* makeSection(MainSection section);
    // The Meetings pane over the meeting controller; none without one.
    QWidget* makeMeetingsPane();
    void mainSectionChanged(std::optional<MainSection> section);

    AurenAppDelegate& app_;
    // Of the delegate's shared record.
    AppParts& parts_;
    AppHooks& hooks_;
    Log& appLog_;
    std::unique_ptr<MainWindowController> window_;
    std::unique_ptr<AppAppearance> appearance_;
};

}  // namespace auren
