#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenApp/Delegate/AppMainWindow.hpp"
#include "AurenApp/Delegate/AppMeetingSide.hpp"
#include "AurenApp/Delegate/AppMeetingStart.hpp"
#include "AurenApp/Delegate/AppParts.hpp"
#include "AurenApp/Delegate/AppShared.hpp"
#include "AurenAppModel/Delegate/MeetingAppState.hpp"
#include "AurenAppModel/Dictation/Control/DictationKeyHandling.hpp"
#include "AurenAppModel/Dictation/Control/DictationLanguageControl.hpp"
#include "AurenAppModel/Dictation/Control/DictationResultKeeper.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenAppModel/Dictation/Control/DictationStatusFlow.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitch.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitchState.hpp"
#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenAppModel/MainWindow/MainStatus.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingsPaneAction.hpp"
#include "AurenAppModel/Settings/SetupAction.hpp"
#include "AurenAppModel/Settings/SetupState.hpp"
#include "AurenAppModel/Shell/AppearanceChoice.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Vocabulary/CorrectionList.hpp"
#include "AurenCore/Vocabulary/WordList.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenStorage/UserStores/WordListStore.hpp"

class QWidget;

namespace auren {

class AppCorrections;

class AppMenus;
class AppSetupAssistant;
class StatusItem;
class DictationAudioWriter;
class MainWindowController;
class MeetingCommands;
struct SessionSummary;
struct StatusMenuItem;

// The application delegate: owns the app's state for the life of the
// process, runs the launch steps once, answers whether the app may quit and
// tears it down. Used on the main executor only. Every callback it hands out
// holds it weakly and does nothing once it is gone; it is held by
// std::shared_ptr (see make).
class AurenAppDelegate : public std::enable_shared_from_this<AurenAppDelegate> {
    // The dictation switch's fields, shared with the switch and the language
    // side (first: the fields below refer to it).
    std::shared_ptr<DictationSwitchState> switchState_ = std::make_shared<DictationSwitchState>();
    // The hold-to-talk dictation's fields, shared with its session (first
    // too, for the same reason).
    std::shared_ptr<DictationSessionState> sessionState_ = std::make_shared<DictationSessionState>();

public:
    static constexpr double controllerStartupTimeout = 120;
    static constexpr double historyFlushTimeout = 5;
    static constexpr const char* disabledMessage = "Disabled \u2014 open Settings\u2026 to get started";
    static constexpr const char* correctionsUnreadableMessage =
        "Could not read corrections.json; corrections are off until it is fixed or removed.";
    static constexpr const char* activeAppChangedReason = "The active application changed; use Copy Result.";

    static std::shared_ptr<AurenAppDelegate> make(AppParts parts, AppHooks hooks);

    AurenAppDelegate(const AurenAppDelegate&) = delete;
    AurenAppDelegate& operator=(const AurenAppDelegate&) = delete;
    ~AurenAppDelegate();

    // The launch steps, in order.
    void applicationDidFinishLaunching();
    TerminateReply applicationShouldTerminate();
    // The tear-down.
    void applicationWillTerminate();
    // Closing the last window never quits: the app lives in the tray.
    static constexpr bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    // The quit item's action: asks whether to quit, then tears down and ends
    // the event loop; a later answer waits for `replyToTerminate`.
    void quit();
    // The answer of a side that asked the quit to wait.
    void replyToTerminate(bool shouldTerminate);

    // Rebuilds the whole status menu and the tray's tool tip, then refreshes
    // Settings and the setup assistant; without a status item, nothing.
    void rebuildMenu();

    // A dictation runs (preparing, listening or finalizing) or its model fix
    // is finishing.
    bool isBusy() const;
    // What the main window's status card shows.
    MainStatus mainStatus() const;

    // ---- The dictation switch and language (made with the delegate) ----
    void enable() { switch_->enable(); }
    void disable(bool persist) { switch_->disable(persist); }
    // 0 sleep, 1 an inactive session; any other number is ignored.
    void dictationSessionChanged(int interruption, bool suspending);
    DictationSwitch& dictationSwitch() const noexcept { return *switch_; }
    DictationLanguageControl& dictationLanguage() const noexcept { return *language_; }
    DictationSwitchState& dictationState() const noexcept { return *switchState_; }

    // ---- State (fields of the launch and the quit) ----
    const std::shared_ptr<DictationController>& controller() const noexcept { return controller_; }
    HotkeyChoice& shortcut = switchState_->shortcut;
    bool& enabled = switchState_->enabled;
    std::vector<ObserverToken> observers;
    // Where the running dictation writes, why nothing more is written, and
    // whether the active application changed meanwhile (the session's).
    std::optional<DictationDestination>& target = sessionState_->target;
    std::optional<std::string>& insertionBlockReason = sessionState_->insertionBlockReason;
    bool& targetMoved = sessionState_->targetMoved;
    // The text of the latest dictation since the app started (the session's).
    const std::string& lastTranscript = sessionState_->lastTranscript;
    CorrectionList corrections;
    CorrectionList dictationCorrections;
    bool correctionsWritable = true;
    // The one way the app changes corrections.json and learns from the
    // user's fixes (the Corrections section, a live meeting's edits); made
    // with the dictation session.
    std::shared_ptr<AppCorrections> learning;
    ObserverToken correctionsWatcher;
    WordList wordList;
    std::optional<WordListStore::Stamp> wordListStamp;
    std::optional<std::string> wordListProblem;
    // The history audio of the running dictation (the session's).
    std::optional<std::pair<UUID, std::shared_ptr<DictationAudioWriter>>>& historyAudio = sessionState_->historyAudio;
    std::string& message = switchState_->message;
    bool reopenAfterQuit = false;
    double overlayOpacity = 0.85;

    // ---- The hold-to-talk dictation (AurenAppDelegateDictation.cpp) ----
    // The session behind the key's actions, Escape and "Cancel Dictation",
    // the end of the model fix and the check of the program on disk, for
    // each of those hooks left empty.
    DictationKeyHandling& dictationSession() const noexcept { return *keys_; }
    // What the user is told of each status, the result's conclusion and
    // presentation (the writer's hand-offs conclude through it), and the
    // kept result with Copy Result and Copy Original; made with the session.
    std::shared_ptr<DictationResultKeeper> resultKeeper;
    std::unique_ptr<DictationStatusFlow> statusFlow;

    // ---- Word list (launch steps 6 and 11) ----
    void loadWordList();
    void refreshWordList();

    // ---- Settings ----
    // Refreshes the main window's status card and, while Settings is its
    // current section, shows a fresh `setupState()` there; nothing while the
    // window is hidden or was never made.
    void updateSettings();
    // What Settings shows now.
    SetupState setupState() const;
    // The main window switched to Settings: the languages, the speech model
    // and the speaker models checked again, and `updateSettings` once a
    // second until the window leaves Settings or closes.
    void startSettingsRefresh();
    // Carries out one Settings action.
    void performSetup(SetupAction action);
    // Switches the hold-to-talk key; nothing but a refresh while the choice
    // is the current one or a dictation runs or starts.
    void changeShortcut(HotkeyChoice choice);
    // Installs the speech model of the dictation language, once at a time;
    // never while dictation is on or turning on.
    void installAssets();
    // The controller's contextual strings from the word list and corrections.
    void updateDictationVocabulary();
    // Rereads corrections.json and takes it into use when it differs or was
    // unreadable before; a file that cannot be read keeps the list in use.
    void reloadCorrectionsIfChanged();
    void adoptCorrections(CorrectionList list);
    // The main window on Settings with focus.
    void showSetup();
    // The once-a-second refresh while Settings shows, and the speech model
    // install.
    std::optional<LaunchedTask<void>> setupRefreshTask;
    std::optional<LaunchedTask<void>> assetTask;

    // ---- The main window and the appearance (AppMainWindow) ----
    AppMainWindow& mainWindowSide() noexcept { return *mainWindow_; }
    // The tray icon, once launch step 17 made it; null before or without one.
    StatusItem* statusItem() const noexcept { return statusItem_.get(); }
    // The one main window, made on first use (closing it keeps it), and the
    // window when it was made (null before).
    MainWindowController& mainWindowController() { return mainWindow_->controller(); }
    MainWindowController* mainWindow() const noexcept { return mainWindow_->window(); }
    // ---- The meetings (AppMeetingSide) ----
    AppMeetingSide& meetingSide() noexcept { return *meetingSide_; }
    MeetingAppState& meetings() noexcept { return meetingSide_->state(); }
    // ---- The start of a meeting (AppMeetingStart) ----
    AppMeetingStart& meetingStart() noexcept { return *meetingStart_; }
    // ---- The setup assistant (AppSetupAssistant) ----
    AppSetupAssistant& setupAssistant() noexcept { return *setupAssistant_; }
    // ---- The menu bar, About and the updates (AppMenus) ----
    AppMenus& menus() noexcept { return *menus_; }
    // ---- The tool's commands for one meeting (MeetingCommands) ----
    // Made on first use over the meeting side's controller, launcher and
    // command runner; every closure holds the delegate weakly.
    MeetingCommands& meetingCommands();

private:
    AurenAppDelegate(AppParts parts, AppHooks hooks);

    // Makes the switch and the language side over the delegate's closures.
    void makeDictationControl();
    // Makes the hold-to-talk session over the delegate's closures, and
    // gives it the dictation hooks left empty.
    void makeDictationSession();
    // The setup assistant refreshed when it shows, else Settings with focus.
    void showWhereToFix();

    void loadCorrections();
    void tearDown();
    void receive(const DictationStatus& status);
    void applicationActivated(int pid);
    std::weak_ptr<AurenAppDelegate> weak() { return weak_from_this(); }

    // What the parts below reach of the app besides the delegate's public
    // face (first: they are made over it), and the delegate's own names for
    // its fields.
    AppShared shared_;
    AppParts& parts_ = shared_.parts;
    AppHooks& hooks_ = shared_.hooks;
    Log& appLog_ = shared_.appLog;
    std::unique_ptr<StatusItem> statusItem_;
    Log log_{"insertion"};
    WordListStore wordListStore_;
    std::shared_ptr<DictationController> controller_;
    std::shared_ptr<DictationLanguageControl> language_;
    std::shared_ptr<DictationSwitch> switch_;
    std::unique_ptr<DictationKeyHandling> keys_;
    // The dictation corrections before a key press took the current ones.
    CorrectionList correctionsBeforePress_;
    // The main window and the appearance; it reaches the parts and the
    // hooks through `shared_`.
    std::unique_ptr<AppMainWindow> mainWindow_;
    bool launched_ = false;
    bool terminating_ = false;

    // The meeting side; it reaches the tray icon and the parts through
    // `shared_`, the menu rebuild through the delegate's public face.
    std::unique_ptr<AppMeetingSide> meetingSide_;
    // The start of a meeting, with the New Meeting Recording panel.
    std::unique_ptr<AppMeetingStart> meetingStart_;
    // The setup assistant; it reaches the parts, the hooks and the language
    // load through `shared_`, the language side and the main window through
    // the delegate's public face.
    std::unique_ptr<AppSetupAssistant> setupAssistant_;
    // The menu bar, About and the updates; gone before the main window.
    std::unique_ptr<AppMenus> menus_;
};

}  // namespace auren
