/*
 * Makes the main window on first use, builds its sections, and decides which section a launch, a
 * menu item or a reopen shows. Callbacks given to the window and its panes hold the delegate
 * weakly and find this object again through it. Where a hook is set it takes precedence over the
 * built-in behaviour. Choices such as the last section, the opacity and the appearance are written
 * to the defaults; a failed write is logged and the choice still takes effect for this run.
 */
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include "AurenApp/Appearance/AppAppearance.hpp"
#include "AurenApp/Delegate/AppMeetingSide.hpp"
#include "AurenAppModel/Corrections/AppCorrections.hpp"
#include "AurenApp/Delegate/AppBulkMeetings.hpp"
#include "AurenApp/Delegate/AppMenus.hpp"
#include "AurenApp/Delegate/AppMainWindow.hpp"
#include "AurenApp/Delegate/AurenAppDelegate.hpp"
#include "AurenApp/Delegate/SectionPlaceholder.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MeetingCommands/MeetingCommands.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsSection.hpp"
#include "AurenApp/MainWindow/TranscriptFiles/TranscriptFiles.hpp"
#include "AurenCore/Concurrency/WorkerPool.hpp"
#include "AurenMeeting/Finishing/PeopleStore/VoiceProfileService.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingController.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecording.hpp"
#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/Settings/SettingsPane.hpp"
#include "AurenAppModel/Shell/MainWindowLaunch.hpp"
#include "AurenAppModel/Shell/OverlayOpacity.hpp"
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

namespace auren {

namespace {

// This name and the key below go to the window controller as its autosave names, so changing
// either would part the window from the layout saved before.
constexpr const char* openingSplitName = "MurmelMainSplit";
constexpr const char* openingSidebarHiddenKey = "mainWindowSidebarHidden";
constexpr const char* openingDockReason = "main";

// Runs `step` on the delegate's main window side while the delegate exists.
template <class Step>
auto openingWeakly(std::weak_ptr<AurenAppDelegate> weak, Step step) {
    // The locked pointer keeps the delegate alive until the step returns. The step's result is
    // discarded, so callbacks that must answer with a value, such as makeSection and liveHeader,
    // lock the delegate themselves.
    return [weak = std::move(weak), step = std::move(step)](auto&&... arguments) {
        const auto self = weak.lock();
        if (self) step(self->mainWindowSide(), std::forward<decltype(arguments)>(arguments)...);
    };
}

}  // namespace

// The window and the appearance are left unmade here; controller and applyAppearance make them
// when first needed.
AppMainWindow::AppMainWindow(AurenAppDelegate& app, AppShared& shared)
    : app_(app), parts_(shared.parts), hooks_(shared.hooks), appLog_(shared.appLog) {}

// Defaulted in this file, where the window controller and AppAppearance are complete types, as
// std::unique_ptr requires for deleting them.
AppMainWindow::~AppMainWindow() = default;

// Makes the window on the first call and returns the same one afterwards. Methods that must not
// bring a window into being, such as focusSearch and lastMainSection, test window_ instead.
MainWindowController& AppMainWindow::controller() {
    if (window_) return *window_;
    // The delegate must already be owned by a shared pointer. Called from its constructor, this
    // would give an empty weak pointer and the callbacks would do nothing.
    const std::weak_ptr<AurenAppDelegate> weakSelf = app_.weak_from_this();
    window_ = std::make_unique<MainWindowController>(MainWindowController::Request{
        .autosave = MainWindowAutosave{.splitName = openingSplitName,
                                       .sidebarHiddenKey = openingSidebarHiddenKey,
                                       .suite = std::nullopt},
        .makeSection = [weakSelf](MainSection section) -> QWidget* {
            const auto self = weakSelf.lock();
            return self ? self->mainWindowSide().makeSection(section) : nullptr;
        },
        .defaults = parts_.defaults,
    });
    // The Dock presence follows both showing and hiding, under the same reason, while the settings
    // are refreshed just on showing.
    window_->onVisibilityChange = openingWeakly(weakSelf, [](AppMainWindow& side, bool visible) {
        side.app_.meetingStart().setDockPresence(visible, openingDockReason);
        if (visible) side.app_.updateSettings();
    });
    window_->onSectionChange = openingWeakly(
        weakSelf, [](AppMainWindow& side, std::optional<MainSection> section) { side.mainSectionChanged(section); });
    // The history is read again when the window becomes key on a section that depends on it, as
    // mainSectionChanged does when one is opened.
    window_->onBecomeKey = openingWeakly(weakSelf, [](AppMainWindow& side, std::optional<MainSection> section) {
        if (section == MainSection::history || section == MainSection::settings) side.hooks_.settings.reloadHistory();
    });
    // window_ is set by now, so a call back into controller from the menus gets this window
    // instead of building a second one.
    app_.menus().mainWindowMade();
    return *window_;
}

// Settings is built here. Meetings tries the hook, then the built-in pane, then a placeholder with
// its own text. The remaining sections go to the section hook, with a placeholder when it gives
// null.
QWidget* AppMainWindow::makeSection(MainSection section) {
    const std::weak_ptr<AurenAppDelegate> weakSelf = app_.weak_from_this();
    switch (section) {
        case MainSection::settings:
            return new SettingsPane(SettingsPane::Callbacks{
                .perform = openingWeakly(
                    weakSelf, [](AppMainWindow& side, SetupAction action) { side.app_.performSetup(action); }),
                .opacity = openingWeakly(weakSelf,
                                         [](AppMainWindow& side, double opacity) {
                                             // A set hook takes over the whole change: the
                                             // clamping, storing, overlay update and refresh below
                                             // are skipped.
                                             if (side.hooks_.settings.changePreviewOpacity) {
                                                 side.hooks_.settings.changePreviewOpacity(opacity);
                                                 return;
                                             }
                                             // A reference to the delegate's field, so the clamped
                                             // value is in use before it is stored. With the range
                                             // of 0.3 to 1 that AppHooks gives, a request of 0.1
                                             // becomes 0.3 here, in the defaults and on the
                                             // overlay.
                                             double& chosen = side.app_.overlayOpacity;
                                             chosen = OverlayOpacity::clamped(opacity);
                                             try {
                                                 side.parts_.defaults.set(OverlayOpacity::key, chosen);
                                             } catch (const std::exception&) {
                                                 side.appLog_.error("Could not store the preview opacity: %{public}s",
                                                                    {errorDescription(std::current_exception())});
                                             }
                                             side.hooks_.setOverlayOpacity(chosen);
                                             side.app_.updateSettings();
                                         }),
                .language = openingWeakly(weakSelf,
                                          [](AppMainWindow& side, const std::string& locale) {
                                              side.app_.dictationLanguage().changeLanguage(locale, true);
                                          }),
                .shortcut = openingWeakly(
                    weakSelf, [](AppMainWindow& side, HotkeyChoice choice) { side.app_.changeShortcut(choice); }),
                .retention = openingWeakly(weakSelf,
                                           [](AppMainWindow& side, HistoryRetention retention) {
                                               side.hooks_.settings.changeHistoryRetention(retention);
                                           }),
                .appearance = openingWeakly(
                    weakSelf, [](AppMainWindow& side, AppearanceChoice choice) { side.changeAppearance(choice); }),
            });
        case MainSection::meetings:
            if (QWidget* const pane = hooks_.settings.makeMeetingsPane()) return pane;
            if (QWidget* const pane = makeMeetingsPane()) return pane;
            return SectionPlaceholder::make(section, SectionPlaceholder::meetingsUnavailableText);
        // Named one by one instead of caught by a default, so a compiler that checks switches over
        // enums can point here when a section is added.
        case MainSection::history:
        case MainSection::corrections:
        case MainSection::people:
        case MainSection::reading:
        case MainSection::tidy:
            break;
    }
    if (QWidget* const pane = hooks_.settings.makeSectionPane(section)) return pane;
    return SectionPlaceholder::make(section, SectionPlaceholder::text(section));
}

// Gives null, before anything is built, when there is no meeting controller or no worker pool;
// makeSection then shows the unavailable text. Otherwise it makes the pane, attaches its callbacks
// and transcript files, and hands it to the hook last.
QWidget* AppMainWindow::makeMeetingsPane() {
    const std::shared_ptr<MeetingController>& controller = app_.meetings().controller;
    WorkerPool* const workers = parts_.main->workers();
    if (!controller || workers == nullptr) return nullptr;
    const std::weak_ptr<AurenAppDelegate> weakSelf = app_.weak_from_this();
    MeetingsPane* const pane = MeetingsSection::makeMeetingsPane(MeetingsSectionParts{
        .env = parts_.env,
        .main = parts_.main,
        .timer = workers->timer(),
        .defaults = parts_.defaults,
        .sessionsFolder = controller->root(),
        .catalog = MeetingCatalogRead::Dependencies::live(parts_.env, parts_.supportFolder),
        // The registry lives with the controller the delegate keeps.
        .uses = [weakSelf]() -> SessionUses* {
            // Fetched anew on each call, because the returned pointer leads into the controller
            // and must not outlive it. Null tells the pane there is no registry.
            const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
            if (!self || !self->meetings().controller) return nullptr;
            return &self->meetings().controller->uses();
        },
        .perform = openingWeakly(weakSelf,
                                 [](AppMainWindow& side, MeetingsPaneAction action, const SessionSummary& session) {
                                     side.app_.meetingCommands().performMeetingAction(action, session);
                                 }),
        .openReview = openingWeakly(weakSelf, [](AppMainWindow& side, const SessionSummary& session) {
            const std::shared_ptr<MeetingReviewLinks>& links = side.app_.meetings().reviewLinks;
            if (links && links->openReview) links->openReview(session);
        }),
        .liveHeader = [weakSelf](const std::string& sessionID, const std::optional<SessionSummary>& row) {
            const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
            return self ? self->meetingSide().liveMeetingHeader(sessionID, row) : LiveMeetingHeader::withoutOwner(row);
        },
    });
    // Phrases corrected while a meeting records teach the corrections list.
    pane->learnLiveText = [weakSelf](const LiveHints::CorrectionLearningState& state,
                                              const std::string& heard, const std::string& meant) {
        // Three outcomes: an empty result when the delegate is gone, a result carrying the problem
        // text when learning is unavailable, and otherwise what the corrections made of the
        // phrase.
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        if (!self) return LiveTextLearning{};
        if (!self->learning) return LiveTextLearning{.problem = std::string(AppCorrections::unavailableProblem)};
        return self->learning->learnMeeting(state, heard, meant);
    };
    // The folder is copied but the environment is captured by reference into parts_, so the parts
    // must outlive this closure.
    pane->knownNames = [&env = parts_.env, folder = parts_.supportFolder / "Speakers"] {
        std::vector<std::string> names;
        try {
            const SpeakerProfileStore store(folder, env);
            for (const SpeakerProfile& person : VoiceProfileService::knownPeople(store)) {
                names.push_back(person.displayName);
            }
        } catch (const std::exception&) {
            // Drops the names gathered so far, so a failed read gives an empty list and not a
            // partial one.
            names.clear();
        }
        return names;
    };
    // A pane can be made while a meeting is already under way, so it is given the present state
    // instead of waiting for the next change.
    if (app_.meetings().recording) pane->updateMeetingState(app_.meetings().recording->state());
    // Its bulk deletions and renames run on the side that keeps their state.
    pane->onBulkDelete = [weakSelf](MeetingsPaneAction action, const MeetingBulkPlan& plan) {
        // The bulk side is itself held weakly by the meetings, so both locks must succeed;
        // otherwise the action is dropped.
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        const std::shared_ptr<AppBulkMeetings> bulk = self ? self->meetings().bulkMeetings.lock() : nullptr;
        if (bulk) bulk->performBulkMeetingAction(action, plan);
    };
    pane->renames->runRename = [weakSelf](const SessionSummary& session, const MeetingRenameRequest& request) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        const std::shared_ptr<AppBulkMeetings> bulk = self ? self->meetings().bulkMeetings.lock() : nullptr;
        if (bulk) bulk->runRename(session, request);
    };
    pane->onUseGeneratedTitle = [list = QPointer<MeetingsPane>(pane)](const SessionSummary& meeting) {
        if (list) list->renames->useGeneratedTitle(meeting.id);
    };
    pane->onTitleChanged = [weakSelf](const std::string& sessionID) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        const std::shared_ptr<MeetingReviewLinks> links = self ? self->meetings().reviewLinks : nullptr;
        if (links && links->refreshReviewTitle) links->refreshReviewTitle(sessionID);
    };
    // The pane's Start Recording… opens the New Meeting Recording panel.
    pane->listState().onStartRecording = [weakSelf] {
        if (const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock()) self->meetingStart().startMeetingRecording();
    };
    // The transcript files of the list's meetings: saved elsewhere, shown,
    // updated and cleaned up (the list's menus reach them as the pane's
    // child).
    TranscriptFiles* files = TranscriptFiles::install(
        *pane, TranscriptFiles::Request{
                   .env = parts_.env,
                   .people = MeetingCatalogRead::Dependencies::live(parts_.env, parts_.supportFolder).people,
                   .runRename =
                       [weakSelf](const SessionSummary& session, const MeetingRenameRequest& request) {
                           // Takes the same route as the pane's own renames above, so both end at
                           // the one object that keeps the rename state.
                           const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
                           const std::shared_ptr<AppBulkMeetings> bulk =
                               self ? self->meetings().bulkMeetings.lock() : nullptr;
                           if (bulk) bulk->runRename(session, request);
                       },
               });
    // The pane's closures can outlast its TranscriptFiles child, so each one holds it by QPointer
    // and does nothing once it is deleted.
    pane->onSaveTranscript = [files = QPointer<TranscriptFiles>(files)](const SessionSummary& meeting) {
        if (files) files->saveTranscript(meeting);
    };
    pane->onShowTranscriptFile = [files = QPointer<TranscriptFiles>(files)](const SessionSummary& meeting) {
        if (files) files->preview(meeting);
    };
    pane->onUpdateTranscriptFiles = [files = QPointer<TranscriptFiles>(files)](const SessionSummary& meeting) {
        if (files) files->updateTranscriptFiles(meeting.id);
    };
    pane->onCleanUp = [files = QPointer<TranscriptFiles>(files)](const SessionSummary& meeting) {
        if (files) files->cleanUp(meeting);
    };
    // The list's recording items and the one-meeting view's buttons act on
    // the followed meeting, the stop question on the pane's window.
    pane->onRecordingCommand = [weakSelf, list = QPointer<MeetingsPane>(pane)](
                                   MeetingRecordingCommand command, const std::string& sessionID) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        // The command is carried out even when the pane is gone; it then gets a null window for
        // the stop question.
        if (self) self->meetingSide().performMeetingRecordingCommand(command, sessionID, list ? list->window() : nullptr);
    };
    pane->recordingControls = [weakSelf] {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        if (!self || !self->meetingSide().state().recording) return MeetingRecordingControls::none();
        return MeetingRecordingControls::of(*self->meetingSide().state().recording);
    };
    pane->updateButtons();
    // Called last, so the hook sees the pane with its callbacks in place and can still replace
    // them.
    if (hooks_.settings.meetingsPaneMade) hooks_.settings.meetingsPaneMade(pane);
    return pane;
}

// An empty section stops the settings refresh. Settings starts it. Any other section is stored as
// the last one and stops it.
void AppMainWindow::mainSectionChanged(std::optional<MainSection> section) {
    // Cancels the task before letting go of its handle. With no task running it does nothing, so
    // it can be called on every change.
    const auto stopRefresh = [this] {
        if (app_.setupRefreshTask) app_.setupRefreshTask->cancel();
        app_.setupRefreshTask.reset();
    };
    if (!section) {
        stopRefresh();
        app_.updateSettings();
        return;
    }
    // Settings is not stored, so going from People to Settings leaves People as the section a
    // later launch finds.
    if (*section == MainSection::settings) {
        app_.startSettingsRefresh();
    } else {
        try {
            parts_.defaults.set(MainWindowLaunch::lastSectionKey, std::string(MainSections::storageName(*section)));
        } catch (const std::exception&) {
            // A failed write is not passed on, so the refresh is still stopped and the settings
            // are still updated below.
            appLog_.error("Could not store the last section: %{public}s", {errorDescription(std::current_exception())});
        }
        stopRefresh();
    }
    if (*section == MainSection::settings || *section == MainSection::history) hooks_.settings.reloadHistory();
    app_.updateSettings();
}

// A section open in the window wins, Settings included. Otherwise the stored name is used, and a
// missing or unknown name gives the history.
MainSection AppMainWindow::lastMainSection() const {
    if (window_ && window_->current()) return *window_->current();
    const std::optional<std::string> stored = parts_.defaults.string(MainWindowLaunch::lastSectionKey);
    const std::optional<MainSection> named = stored ? MainSections::named(*stored) : std::nullopt;
    // Settings is never kept as the last section; a file that says so anyway
    // opens where a fresh one does.
    if (named && *named != MainSection::settings) return *named;
    return MainSection::history;
}

// A set hook replaces the whole decision. Otherwise the defaults say whether a window opens at
// all, and no window is made when they say no.
void AppMainWindow::openMainWindowAtLaunch() {
    if (hooks_.openMainWindowAtLaunch) {
        hooks_.openMainWindowAtLaunch();
        return;
    }
    if (!MainWindowLaunch::opensAtLaunch(parts_.defaults)) return;
    // Settings is left out of the known names, so a stored name for it does not count as a section
    // to open.
    std::set<std::string, std::less<>> known;
    for (const MainSection section : MainSections::all) {
        if (section != MainSection::settings) known.emplace(MainSections::storageName(section));
    }
    const std::string name = MainWindowLaunch::section(parts_.defaults.string(MainWindowLaunch::lastSectionKey), known,
                                                       hooks_.settings.meetingRecording());
    // A name that matches no section falls back to the history.
    controller().show(MainSections::named(name).value_or(MainSection::history), true);
    app_.updateSettings();
}

// A tag without a section returns before controller is called, so it does not create the window.
void AppMainWindow::showMainSection(int tag) {
    const std::optional<MainSection> section = MainSections::tagged(tag);
    if (!section) return;
    controller().show(*section, true);
    app_.updateSettings();
}

void AppMainWindow::showMainWindowFromMenu() {
    // controller is evaluated before its argument, so the window exists when lastMainSection
    // looks. If it has no current section yet, the stored one decides.
    controller().show(lastMainSection(), true);
    app_.updateSettings();
}

void AppMainWindow::showSettingsFromMenu() {
    controller().show(MainSection::settings, true);
    app_.updateSettings();
}

// Works on an existing, active window and does not make one. When there is none, or the window
// cannot focus its search, the user hears a beep and the caller gets false.
bool AppMainWindow::focusSearch() {
    const bool focused = window_ && window_->window()->isActiveWindow() && window_->focusSearch();
    if (!focused) QApplication::beep();
    return focused;
}

// False means the window was brought up here; true means it was already visible and nothing was
// done.
bool AppMainWindow::applicationShouldHandleReopen() {
    if (window_) {
        QMainWindow* const window = window_->window();
        // Tested before isVisible because Qt counts a minimized window as visible; in the other
        // order it would stay minimized.
        if (window->isMinimized()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return false;
        }
        if (window->isVisible()) return true;
    }
    controller().show(lastMainSection(), true);
    app_.updateSettings();
    return false;
}

void AppMainWindow::applyAppearance() {
    if (hooks_.applyAppearance) {
        hooks_.applyAppearance();
        return;
    }
    // Made once and kept, so applying again works on the same object as changeAppearance.
    if (!appearance_) appearance_ = std::make_unique<AppAppearance>();
    appearance_->apply(AppearanceChoice::saved(parts_.defaults));
}

// Stored first because the hook takes no argument and cannot be handed the choice. Without a hook
// the choice is applied directly, not read back, so it shows even when storing failed.
void AppMainWindow::changeAppearance(AppearanceChoice choice) {
    try {
        choice.store(parts_.defaults);
    } catch (const std::exception&) {
        appLog_.error("Could not store the appearance: %{public}s", {errorDescription(std::current_exception())});
    }
    if (hooks_.applyAppearance) {
        hooks_.applyAppearance();
    } else {
        if (!appearance_) appearance_ = std::make_unique<AppAppearance>();
        appearance_->apply(choice);
    }
    app_.updateSettings();
}

}  // namespace auren
