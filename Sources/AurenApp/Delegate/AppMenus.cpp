/*
 * Answers the application-wide menu commands and runs the delayed question about automatic update
 * checks. The keyboard gets this object as its responder: validate says which commands are
 * enabled, and perform passes each on to the delegate, its main window side, the updates or the
 * About dialog. The main window may exist before or after the menus are installed, so
 * installMainMenu ends by trying mainWindowMade itself. startUpdates launches a task that waits
 * for questionDelay, after which askIfStillDue checks the conditions again before asking.
 */
#include "AurenApp/Delegate/AppMenus.hpp"

#include <QApplication>
#include <QMainWindow>

#include "AurenApp/About/AboutDialog.hpp"
#include "AurenApp/About/BuildProperties.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Keyboard/AppKeyboard.hpp"
#include "AurenApp/Keyboard/MainWindowMenus.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/Updates/UpdateConsentAlert.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"

namespace auren {

namespace {

// The consent question's wait; a cancelled wait goes on at once.
Task<void> appMenusQuestionLater(std::weak_ptr<AurenAppDelegate> weak, std::shared_ptr<TaskTimer> timer) {
    co_await sleepFor(std::move(timer), AppMenus::questionDelay);
    // The delegate is locked only after the wait, so the task does not keep it alive for those
    // seconds.
    if (const auto self = weak.lock()) self->menus().askIfStillDue();
}

}  // namespace

// Members are initialized in the order the header declares them: updates_ reads shared_, so
// shared_ must stay declared before it.
AppMenus::AppMenus(AurenAppDelegate& delegate, AppShared& shared)
    : delegate_(delegate),
      shared_(shared),
      updates_(shared_.parts.updates, shared_.parts.defaults),
      keyboard_(std::make_unique<AppKeyboard>()) {
    keyboard_->setApplicationResponder(this);
}

AppMenus::~AppMenus() {
    if (question_) question_->cancel();
    // The keyboard was given a plain pointer to mainWindowMenus_, which is destroyed before
    // keyboard_, so the detach has to happen here.
    if (mainWindowMenus_ && delegate_.mainWindow()) keyboard_->detach(*delegate_.mainWindow()->window());
}

void AppMenus::installMainMenu() {
    keyboard_->install(updates_.available(), [weak = delegate_.weak_from_this()] {
        const auto self = weak.lock();
        return self ? self->isBusy() : false;
    });
    mainWindowMade();
}

void AppMenus::mainWindowMade() {
    MainWindowController* const window = delegate_.mainWindow();
    // Only the first call with a window attaches menus; later calls change nothing.
    if (window == nullptr || mainWindowMenus_) return;
    mainWindowMenus_ = std::make_unique<MainWindowMenus>(*window);
    keyboard_->attach(*window->window(), mainWindowMenus_.get());
}

AboutDialog* AppMenus::aboutDialog() const noexcept {
    // A closed dialog is kept for the next showAbout, so its existence alone does not mean it
    // shows.
    return about_ && about_->isVisible() ? about_.get() : nullptr;
}

void AppMenus::showAbout() {
    if (!about_) about_ = std::make_unique<AboutDialog>(BuildProperties::current());
    about_->show();
    about_->raise();
    about_->activateWindow();
}

bool AppMenus::questionPending() const { return question_ && !question_->isFinished(); }

void AppMenus::startUpdates() {
    // launch() runs only when updates are available; when it returns false, no question follows.
    if (!updates_.available() || !updates_.launch()) return;
    std::shared_ptr<TaskTimer> timer = shared_.hooks.settings.timer;
    // The settings hook's timer comes first, then that of the main executor's worker pool, if it
    // has one.
    if (!timer && shared_.parts.main->workers() != nullptr) timer = shared_.parts.main->workers()->timer();
    if (!timer) {
        log_.error("The question about update checks is left to the next launch: the app has no timer");
        return;
    }
    question_ = launch(shared_.parts.main, appMenusQuestionLater(delegate_.weak_from_this(), std::move(timer)));
}

void AppMenus::askIfStillDue() {
    if (!updates_.available() || updates_.answer()) return;
    const DictationHooks& dictation = shared_.hooks.dictation;
    // An unset hook counts as "not visible". Whatever stops the question here drops it; nothing in
    // this method schedules another try.
    if (dictation.setupAssistantVisible && dictation.setupAssistantVisible()) return;
    if (delegate_.isBusy()) return;
    if (shared_.hooks.settings.meetingRecording && shared_.hooks.settings.meetingRecording()) return;
    askAboutUpdateChecks();
}

void AppMenus::askAboutUpdateChecks() {
    const bool yes = UpdateConsentAlert::ask(updates_.feedHost());
    // The answer is stored before Settings is refreshed, so the refresh can show it.
    updates_.setChecksAutomatically(yes);
    delegate_.updateSettings();
}

std::optional<MenuItemState> AppMenus::validate(MenuCommand command, int) {
    switch (command) {
        case MenuCommand::showAbout:
        case MenuCommand::showSettings:
        case MenuCommand::terminate:
        case MenuCommand::focusSearch:
        case MenuCommand::showMainSection:
        case MenuCommand::showMainWindow:
            return MenuItemState{.enabled = true};
        case MenuCommand::checkForUpdates:
            return MenuItemState{.enabled = updates_.available()};
        default:
            // An empty result means the command is not answered here, unlike a disabled item such
            // as the update check without updates.
            return std::nullopt;
    }
}

// Handles the same seven commands that validate knows, so a new command needs a case in both. Only
// showMainSection uses the tag.
void AppMenus::perform(MenuCommand command, int tag) {
    switch (command) {
        case MenuCommand::showAbout:
            showAbout();
            return;
        case MenuCommand::checkForUpdates:
            checkForUpdates();
            return;
        case MenuCommand::showSettings:
            delegate_.mainWindowSide().showSettingsFromMenu();
            return;
        case MenuCommand::terminate:
            delegate_.quit();
            return;
        case MenuCommand::focusSearch:
            delegate_.mainWindowSide().focusSearch();
            return;
        case MenuCommand::showMainSection:
            delegate_.mainWindowSide().showMainSection(tag);
            return;
        case MenuCommand::showMainWindow:
            delegate_.mainWindowSide().showMainWindowFromMenu();
            return;
        default:
            return;
    }
}

}  // namespace auren
