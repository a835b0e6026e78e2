#pragma once

#include <memory>
#include <optional>

#include "AurenAppModel/Keyboard/MenuResponder.hpp"
#include "AurenAppModel/Updates/AppUpdates.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class AboutDialog;
class AppKeyboard;
class AurenAppDelegate;
struct AppShared;
class MainWindowMenus;

// The delegate's menu bar, About dialog and updates: the keyboard's menus
// and Escape installed at launch, the main window given its menu bar when it
// is made, the application's answers to the menus (About, Check for Updates,
// Settings, the sections, the main window, Find, Quit), the About dialog,
// and the updates' launch step with its delayed consent question. Owned by
// the delegate, used on its main executor.
class AppMenus final : public MenuResponder {
public:
    // The question waits this long after the launch.
    static constexpr auto questionDelay = std::chrono::seconds(2);

    AppMenus(AurenAppDelegate& delegate, AppShared& shared);
    ~AppMenus() override;
    AppMenus(const AppMenus&) = delete;
    AppMenus& operator=(const AppMenus&) = delete;

    // Launch step 19: the menu bar (with "Check for Updates…" only when
    // updates are available) and the Escape filter, which asks whether a
    // dictation runs.
    void installMainMenu();
    // The main window was made: it gets its menu bar.
    void mainWindowMade();
    // "About Murmel": the About dialog in front (one at a time).
    void showAbout();
    // Launch step 25: the updates' launch decision; when the question is
    // due, it is asked 2 s later if the app is still idle then.
    void startUpdates();
    // The consent question, its answer stored, Settings refreshed.
    void askAboutUpdateChecks();
    // "Check for Updates…".
    void checkForUpdates() { updates_.checkForUpdates(); }

    AppUpdates& updates() noexcept { return updates_; }
    AppKeyboard& keyboard() noexcept { return *keyboard_; }
    // The About dialog while it shows; null otherwise.
    AboutDialog* aboutDialog() const noexcept;
    // The delayed question's task, while it waits.
    bool questionPending() const;

    // After the wait: asks when it is still due and nothing else claims the
    // user (the setup assistant, a dictation, a meeting recording).
    void askIfStillDue();

    std::optional<MenuItemState> validate(MenuCommand command, int tag) override;
    void perform(MenuCommand command, int tag) override;

private:

    AurenAppDelegate& delegate_;
    AppShared& shared_;
    AppUpdates updates_;
    std::unique_ptr<AppKeyboard> keyboard_;
    std::unique_ptr<MainWindowMenus> mainWindowMenus_;
    std::unique_ptr<AboutDialog> about_;
    std::optional<LaunchedTask<void>> question_;
    Log log_{"updates"};
};

}  // namespace auren
