/*
 * Makes the main window on demand and routes its events back to the delegate. The launch, the
 * menus and a reopen go through mainWindowController(), which builds the window the first time,
 * then show a section and update the settings. The window's and the panes' callbacks hold the
 * delegate weakly, so an event that comes after its end does nothing or gets a fallback answer. A
 * change of section is written to the defaults, except for settings, and lastMainSection() reads
 * it back when the window has no current section.
 */
#include <algorithm>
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
#include "AurenCore/Base/ErrorDescription.hpp"
#include "AurenStorage/UserStores/SpeakerProfileStore.hpp"

// The delegate's side of the main window: the one window made on first use,
// its sections, what a change of section does, the section it opens on at
// launch, the menu and tray actions that open it, and the app's appearance.
namespace auren {

namespace {

constexpr const char* openingSplitName = "MurmelMainSplit";
// This key and the split name above identify stored layout values; after a change to either, a
// layout saved under the old name is no longer found.
constexpr const char* openingSidebarHiddenKey = "mainWindowSidebarHidden";
// Given with both the showing and the hiding of the window, so that the two calls speak of the
// same reason.
constexpr const char* openingDockReason = "main";

// Runs `step` on the delegate while it exists.
template <class Step>
auto openingWeakly(std::weak_ptr<AurenAppDelegate> weak, Step step) {
    // The step's result is dropped, so this fits only callbacks that return nothing. Those that
    // owe an answer lock the pointer themselves and choose what to return without a delegate.
    return [weak = std::move(weak), step = std::move(step)](auto&&... arguments) {
        // The locked pointer keeps the delegate alive until the step has returned.
        if (const auto self = weak.lock()) step(*self, std::forward<decltype(arguments)>(arguments)...);
    };
}

}  // namespace

// Callers that must not create the window, such as focusSearch(), test mainWindow_ instead of
// calling this.
MainWindowController& AurenAppDelegate::mainWindowController() {
    if (mainWindow_) return *mainWindow_;
    const std::weak_ptr<AurenAppDelegate> weakSelf = weak();
    mainWindow_ = std::make_unique<MainWindowController>(MainWindowController::Request{
        .autosave = MainWindowAutosave{.splitName = openingSplitName,
                                       .sidebarHiddenKey = openingSidebarHiddenKey,
                                       .suite = std::nullopt},
        .makeSection = [weakSelf](MainSection section) -> QWidget* {
            const auto self = weakSelf.lock();
            return self ? self->makeSection(section) : nullptr;
        },
        .defaults = shared_.parts.defaults,
    });
    mainWindow_->onVisibilityChange = openingWeakly(weakSelf, [](AurenAppDelegate& self, bool visible) {
        self.meetingStart().setDockPresence(visible, openingDockReason);
        // A hidden window is not worth an update; it gets one when it is shown again.
        if (visible) self.updateSettings();
    });
    mainWindow_->onSectionChange = openingWeakly(
        weakSelf, [](AurenAppDelegate& self, std::optional<MainSection> section) { self.mainSectionChanged(section); });
    mainWindow_->onBecomeKey = openingWeakly(weakSelf, [](AurenAppDelegate& self, std::optional<MainSection> section) {
        // Only these two sections need the history when the window becomes key. An empty section
        // equals neither, so it reloads nothing.
        if (section == MainSection::history || section == MainSection::settings) self.shared_.hooks.settings.reloadHistory();
    });
    // Comes after mainWindow_ is set: if the menus ask for the window from here, they get this
    // one, where an earlier call would begin to make a second.
    menus_->mainWindowMade();
    return *mainWindow_;
}

// Settings has its own pane. Meetings tries the hook, then the delegate's pane, then a
// placeholder; the other sections try the hook and then a placeholder. The switch names each
// section and has no default, so that a compiler can warn when a new one is not handled.
QWidget* AurenAppDelegate::makeSection(MainSection section) {
    const std::weak_ptr<AurenAppDelegate> weakSelf = weak();
    switch (section) {
        case MainSection::settings:
            return new SettingsPane(SettingsPane::Callbacks{
                .perform = openingWeakly(weakSelf,
                                         [](AurenAppDelegate& self, SetupAction action) { self.performSetup(action); }),
                .opacity = openingWeakly(weakSelf,
                                         [](AurenAppDelegate& self, double opacity) {
                                             // A hook set here replaces the whole change,
                                             // including the clamping, the storing and the
                                             // settings update.
                                             if (self.shared_.hooks.settings.changePreviewOpacity) {
                                                 self.shared_.hooks.settings.changePreviewOpacity(opacity);
                                                 return;
                                             }
                                             // The preview can never be made fully invisible: 0.1
                                             // becomes 0.3, and 1.4 becomes 1.0. The clamped value
                                             // is the one kept, stored and shown.
                                             self.overlayOpacity = std::clamp(opacity, 0.3, 1.0);
                                             try {
                                                 self.shared_.parts.defaults.set("previewOpacity", self.overlayOpacity);
                                             } catch (const std::exception&) {
                                                 // A failed store is only logged. The overlay still
                                                 // takes the new opacity below, which then lasts for
                                                 // this run.
                                                 self.shared_.appLog.error("Could not store the preview opacity: %{public}s",
                                                                    {errorDescription(std::current_exception())});
                                             }
                                             self.shared_.hooks.setOverlayOpacity(self.overlayOpacity);
                                             self.updateSettings();
                                         }),
                .language = openingWeakly(weakSelf,
                                          [](AurenAppDelegate& self, const std::string& locale) {
                                              self.dictationLanguage().changeLanguage(locale, true);
                                          }),
                .shortcut = openingWeakly(
                    weakSelf, [](AurenAppDelegate& self, HotkeyChoice choice) { self.changeShortcut(choice); }),
                .retention = openingWeakly(weakSelf,
                                           [](AurenAppDelegate& self, HistoryRetention retention) {
                                               self.shared_.hooks.settings.changeHistoryRetention(retention);
                                           }),
                .appearance = openingWeakly(
                    weakSelf, [](AurenAppDelegate& self, AppearanceChoice choice) { self.changeAppearance(choice); }),
            });
        case MainSection::meetings:
            // Called without a test for being set, unlike changePreviewOpacity above, so the hook
            // must hold a function, if only one that returns null.
            if (QWidget* const pane = shared_.hooks.settings.makeMeetingsPane()) return pane;
            if (QWidget* const pane = makeMeetingsPane()) return pane;
            return SectionPlaceholder::make(section, SectionPlaceholder::meetingsUnavailableText);
        case MainSection::history:
        case MainSection::corrections:
        case MainSection::people:
        case MainSection::reading:
        case MainSection::tidy:
            break;
    }
    // The sections that left the switch with a break arrive here. A null pane from the hook means
    // that it has none for this section.
    if (QWidget* const pane = shared_.hooks.settings.makeSectionPane(section)) return pane;
    return SectionPlaceholder::make(section, SectionPlaceholder::text(section));
}

// Gives null without a controller or a worker pool, which makeSection() turns into the
// placeholder. Otherwise the pane is made first, its callbacks are attached one by one, and the
// buttons are updated at the end.
QWidget* AurenAppDelegate::makeMeetingsPane() {
    const std::shared_ptr<MeetingController>& controller = meetings().controller;
    WorkerPool* const workers = shared_.parts.main->workers();
    if (!controller || workers == nullptr) return nullptr;
    MeetingsPane* const pane = MeetingsSection::makeMeetingsPane(MeetingsSectionParts{
        .env = shared_.parts.env,
        .main = shared_.parts.main,
        .timer = workers->timer(),
        .defaults = shared_.parts.defaults,
        .sessionsFolder = controller->root(),
        .catalog = MeetingCatalogRead::Dependencies::live(shared_.parts.env, shared_.parts.supportFolder),
        // The registry lives with the controller the delegate keeps.
        .uses = [weakSelf = weak()]() -> SessionUses* {
            const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
            if (!self || !self->meetings().controller) return nullptr;
            return &self->meetings().controller->uses();
        },
        .perform = openingWeakly(weak(), [](AurenAppDelegate& self, MeetingsPaneAction action,
                                            const SessionSummary& session) { self.meetingCommands().performMeetingAction(action, session); }),
        .openReview = openingWeakly(weak(), [](AurenAppDelegate& self, const SessionSummary& session) {
            const std::shared_ptr<MeetingReviewLinks>& links = self.meetings().reviewLinks;
            // The link is filled by the reviews' side, so it can still be empty; opening a review
            // then does nothing.
            if (links && links->openReview) links->openReview(session);
        }),
        .liveHeader = [weakSelf = weak()](const std::string& sessionID, const std::optional<SessionSummary>& row) {
            const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
            // The header has to be an answer in any case, so without the delegate it is made from
            // the row alone.
            return self ? self->meetingSide().liveMeetingHeader(sessionID, row) : LiveMeetingHeader::withoutOwner(row);
        },
    });
    // Phrases corrected while a meeting records teach the corrections list.
    pane->learnLiveText = [weakSelf = weak()](const LiveHints::CorrectionLearningState& state,
                                              const std::string& heard, const std::string& meant) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        if (!self) return LiveTextLearning{};
        // A missing corrections list is reported as a problem the pane can show, whereas a
        // delegate that is gone gives an empty result.
        if (!self->learning) return LiveTextLearning{.problem = std::string(AppCorrections::unavailableProblem)};
        return self->learning->learnMeeting(state, heard, meant);
    };
    pane->knownNames = [&env = shared_.parts.env, folder = shared_.parts.supportFolder / "Speakers"] {
        std::vector<std::string> names;
        try {
            // The store is opened anew on each call instead of being kept. The closure captures
            // only the environment and the folder, so it works without the delegate.
            const SpeakerProfileStore store(folder, env);
            for (const SpeakerProfile& person : VoiceProfileService::knownPeople(store)) {
                names.push_back(person.displayName);
            }
        } catch (const std::exception&) {
            // The answer is either all the known names or none: a failure halfway through does not
            // leave a partial list.
            names.clear();
        }
        return names;
    };
    // The pane may be made long after a recording began, so it is given the present state instead
    // of waiting for the next change.
    if (meetings().recording) pane->updateMeetingState(meetings().recording->state());
    // Its bulk deletions and renames run on the side that keeps their state.
    pane->onBulkDelete = [weakSelf = weak()](MeetingsPaneAction action, const MeetingBulkPlan& plan) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        // The bulk side is held weakly by the meeting state, so both the delegate and the bulk
        // side must still exist; otherwise the request is dropped.
        const std::shared_ptr<AppBulkMeetings> bulk = self ? self->meetings().bulkMeetings.lock() : nullptr;
        if (bulk) bulk->performBulkMeetingAction(action, plan);
    };
    pane->renames->runRename = [weakSelf = weak()](const SessionSummary& session, const MeetingRenameRequest& request) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        const std::shared_ptr<AppBulkMeetings> bulk = self ? self->meetings().bulkMeetings.lock() : nullptr;
        if (bulk) bulk->runRename(session, request);
    };
    pane->onUseGeneratedTitle = [list = QPointer<MeetingsPane>(pane)](const SessionSummary& meeting) {
        // QPointer turns null when the pane is destroyed, so a copy of this callback that outlives
        // the pane does nothing.
        if (list) list->renames->useGeneratedTitle(meeting.id);
    };
    pane->onTitleChanged = [weakSelf = weak()](const std::string& sessionID) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        // Three things can be missing here: the delegate, the links and the function in them. The
        // title in a review is refreshed only when all three are there.
        const std::shared_ptr<MeetingReviewLinks> links = self ? self->meetings().reviewLinks : nullptr;
        if (links && links->refreshReviewTitle) links->refreshReviewTitle(sessionID);
    };
    // The pane's Start Recording… opens the New Meeting Recording panel.
    pane->listState().onStartRecording = [weakSelf = weak()] {
        if (const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock()) self->meetingStart().startMeetingRecording();
    };
    // The transcript files of the list's meetings: saved elsewhere, shown,
    // updated and cleaned up (the list's menus reach them as the pane's
    // child).
    TranscriptFiles* files = TranscriptFiles::install(
        *pane, TranscriptFiles::Request{
                   .env = shared_.parts.env,
                   .people = MeetingCatalogRead::Dependencies::live(shared_.parts.env, shared_.parts.supportFolder).people,
                   .runRename =
                       [weakSelf = weak()](const SessionSummary& session, const MeetingRenameRequest& request) {
                           const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
                           const std::shared_ptr<AppBulkMeetings> bulk =
                               self ? self->meetings().bulkMeetings.lock() : nullptr;
                           // The same path as the pane's own rename above, so both kinds of rename
                           // share the state of the bulk side.
                           if (bulk) bulk->runRename(session, request);
                       },
               });
    // The files object is the pane's child and is destroyed with it. The callbacks therefore hold
    // it through a QPointer and not through the plain pointer.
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
    pane->onRecordingCommand = [weakSelf = weak(), list = QPointer<MeetingsPane>(pane)](
                                   MeetingRecordingCommand command, const std::string& sessionID) {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        // The window is asked for when the command comes, because the pane is not yet placed in
        // one while it is being made. If the pane is gone, the question gets no window.
        if (self) self->meetingSide().performMeetingRecordingCommand(command, sessionID, list ? list->window() : nullptr);
    };
    pane->recordingControls = [weakSelf = weak()] {
        const std::shared_ptr<AurenAppDelegate> self = weakSelf.lock();
        // No delegate and no recording lead to the same answer, the set of controls for nothing
        // being recorded.
        if (!self || !self->meetingSide().state().recording) return MeetingRecordingControls::none();
        return MeetingRecordingControls::of(*self->meetingSide().state().recording);
    };
    // Left until the callbacks above are attached, so that the buttons are worked out with
    // recordingControls in place.
    pane->updateButtons();
    // The hook comes last and therefore sees the finished pane.
    if (shared_.hooks.settings.meetingsPaneMade) shared_.hooks.settings.meetingsPaneMade(pane);
    return pane;
}

// Keeps the settings refresh running only while settings is the section. An empty section ends the
// refresh and stores nothing, so the last stored section stays as it was.
void AurenAppDelegate::mainSectionChanged(std::optional<MainSection> section) {
    const auto stopRefresh = [this] {
        // Cancelled first, because after the reset there is no handle left to cancel through. With
        // no refresh running this does nothing.
        if (setupRefreshTask) setupRefreshTask->cancel();
        setupRefreshTask.reset();
    };
    if (!section) {
        stopRefresh();
        updateSettings();
        return;
    }
    if (*section == MainSection::settings) {
        startSettingsRefresh();
    } else {
        try {
            shared_.parts.defaults.set(MainWindowLaunch::lastSectionKey, std::string(MainSections::storageName(*section)));
        } catch (const std::exception&) {
            // A failed store costs only the memory of the section; the change itself goes on.
            shared_.appLog.error("Could not store the last section: %{public}s", {errorDescription(std::current_exception())});
        }
        stopRefresh();
    }
    // Settings needs the history as well as the history section does, so both reload it before the
    // update below.
    if (*section == MainSection::settings || *section == MainSection::history) shared_.hooks.settings.reloadHistory();
    updateSettings();
}

// The window's current section comes first and may be settings. Without one, the stored name is
// used, and a missing or unknown name gives history.
MainSection AurenAppDelegate::lastMainSection() const {
    if (mainWindow_ && mainWindow_->current()) return *mainWindow_->current();
    const std::optional<std::string> stored = shared_.parts.defaults.string(MainWindowLaunch::lastSectionKey);
    const std::optional<MainSection> named = stored ? MainSections::named(*stored) : std::nullopt;
    // Settings is never kept as the last section; a file that says so anyway
    // opens where a fresh one does.
    if (named && *named != MainSection::settings) return *named;
    return MainSection::history;
}

void AurenAppDelegate::openMainWindowAtLaunch() {
    // A hook set here decides alone whether and how the window opens; the defaults are then not
    // consulted.
    if (shared_.hooks.openMainWindowAtLaunch) {
        shared_.hooks.openMainWindowAtLaunch();
        return;
    }
    if (!MainWindowLaunch::opensAtLaunch(shared_.parts.defaults)) return;
    std::set<std::string, std::less<>> known;
    for (const MainSection section : MainSections::all) {
        // Leaving settings out of the known names means that a stored settings section is not
        // among the valid choices at launch.
        if (section != MainSection::settings) known.emplace(MainSections::storageName(section));
    }
    const std::string name = MainWindowLaunch::section(shared_.parts.defaults.string(MainWindowLaunch::lastSectionKey), known,
                                                       shared_.hooks.settings.meetingRecording());
    // The chosen name is turned back into a section, with history as the fallback for a name that
    // matches none.
    mainWindowController().show(MainSections::named(name).value_or(MainSection::history), true);
    updateSettings();
}

void AurenAppDelegate::showMainSection(int tag) {
    const std::optional<MainSection> section = MainSections::tagged(tag);
    // A tag that belongs to no section is ignored before the window is asked for, so it does not
    // create one.
    if (!section) return;
    mainWindowController().show(*section, true);
    updateSettings();
}

void AurenAppDelegate::showMainWindowFromMenu() {
    // If the window is already on settings, this stays there, because the current section goes
    // before the stored one.
    mainWindowController().show(lastMainSection(), true);
    updateSettings();
}

void AurenAppDelegate::showSettingsFromMenu() {
    mainWindowController().show(MainSection::settings, true);
    updateSettings();
}

bool AurenAppDelegate::focusSearch() {
    // The tests run from left to right, so the search is tried only in a window that exists and is
    // active. The beep below covers each of the failures, including a section where focusSearch()
    // returns false.
    const bool focused = mainWindow_ && mainWindow_->window()->isActiveWindow() && mainWindow_->focusSearch();
    if (!focused) QApplication::beep();
    return focused;
}

// False means that the window was brought up here, true that it was already visible and nothing
// was done. A minimized window is restored, and a hidden or not yet made one opens on the last
// section.
bool AurenAppDelegate::applicationShouldHandleReopen() {
    if (mainWindow_) {
        QMainWindow* const window = mainWindow_->window();
        // Tested before isVisible(), because Qt counts a minimized window as visible; the other
        // way round it would return true and stay minimized.
        if (window->isMinimized()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return false;
        }
        if (window->isVisible()) return true;
    }
    mainWindowController().show(lastMainSection(), true);
    updateSettings();
    return false;
}

void AurenAppDelegate::applyAppearance() {
    if (shared_.hooks.applyAppearance) {
        shared_.hooks.applyAppearance();
        return;
    }
    // Made only when no hook takes over, and then kept for later changes.
    if (!appearance_) appearance_ = std::make_unique<AppAppearance>();
    appearance_->apply(AppearanceChoice::saved(shared_.parts.defaults));
}

void AurenAppDelegate::changeAppearance(AppearanceChoice choice) {
    try {
        choice.store(shared_.parts.defaults);
    } catch (const std::exception&) {
        shared_.appLog.error("Could not store the appearance: %{public}s", {errorDescription(std::current_exception())});
    }
    // The hook gets no argument, so it has to find the choice by itself. The branch below applies
    // the given choice directly instead of reading it back, so it takes effect even when storing
    // it failed.
    if (shared_.hooks.applyAppearance) {
        shared_.hooks.applyAppearance();
    } else {
        if (!appearance_) appearance_ = std::make_unique<AppAppearance>();
        appearance_->apply(choice);
    }
    updateSettings();
}

}  // namespace auren
