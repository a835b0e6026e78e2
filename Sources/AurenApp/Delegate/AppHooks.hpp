#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AurenApp/Delegate/SettingsHooks.hpp"
#include "AurenApp/Delegate/WordListHooks.hpp"
#include "AurenAppModel/Dictation/Control/DictationHooks.hpp"

namespace auren {

struct DictationStatus;

// How the application answers a request to quit: stay, quit now, or wait
// for the side that asked to wait (it answers the application itself).
enum class TerminateReply { cancel, now, later };

// What the setup assistant says the launch shows.
enum class AssistantLaunchChoice { assistant, verify, markDone, normal };

// A registration of an observer; dropping it ends the observation.
using ObserverToken = std::shared_ptr<void>;

// The features the launch and the quit reach that later stages build (the
// appearance and the main window, the menus, the languages, the session
// observers, the setup assistant, the meetings, the reading list, the
// pending forgets, the updates, the overlay, the corrections' reload). Each
// hook answers as if its feature were absent until that stage replaces it:
// `absent()` gives that record.
struct AppHooks {
    // Launch step 1.
    std::function<void()> applyAppearance;
    // Launch step 4: the overlay panel's opacity, already clamped to 0.3-1.
    std::function<void(double)> setOverlayOpacity;
    // Launch steps 10 and 11: takes corrections.json back into use once it
    // reads again.
    std::function<void()> reloadCorrectionsIfChanged;
    // Launch step 12: the overlay's level view is shown / gets one level.
    std::function<bool()> overlayLevelShown;
    std::function<void(double)> addOverlayLevel;
    // Launch step 13: the history's change and failure handlers (the
    // failure's absent: the delegate's own status line).
    std::function<void()> historyChanged;
    std::function<void(const std::string&)> showHistoryProblem;
    // Launch step 14.
    std::function<void()> startReadings;
    // Launch step 15, run once per process off the main thread.
    std::function<void()> resumePendingForgetsOnce;
    // Launch step 16, run as a task on the main executor; absent, the
    // delegate's own load of the dictation languages.
    std::function<void()> loadLanguages;
    // Launch step 18: builds the status menu; absent, the delegate's own.
    std::function<void()> rebuildMenu;
    // Launch step 19: the main menu bar, with whether updates are available
    // and a dictating test; absent, the delegate's own (AppMenus).
    std::function<void(bool updatesAvailable, std::function<bool()> isDictating)> installMainMenu;
    // Launch step 20: session interruptions (sleep, a session that is no
    // longer active); each change reaches `onChange` with whether the
    // session is suspending. Returns the observer tokens.
    std::function<std::vector<ObserverToken>(std::function<void(int interruption, bool suspending)> onChange)>
        observeSessionChanges;
    // Launch step 20: where the session changes go (0 sleep, 1 an inactive
    // session); absent, the delegate's own dictation switch.
    std::function<void(int interruption, bool suspending)> dictationSessionChanged;
    // Launch step 21: another application became active; the callback gets
    // its process id (0 when unknown). Returns the observer token.
    std::function<ObserverToken(std::function<void(int pid)> onActivation)> observeAppActivation;
    // Launch step 21: lets a browser or an Electron application expose its
    // text fields.
    std::function<void(int pid)> enableAccessibility;
    // Launch step 22.
    std::function<void()> setUpMeetings;
    // The meeting controller's state changed (a meeting starts, records,
    // finishes or ends).
    std::function<void()> meetingStateChanged;
    // Launch step 23; absent, the delegate's own setup assistant (as for the
    // launch decision, its showing and the reopen below).
    std::function<void(bool dictationEnabled)> resumeSetupAssistantWork;
    // Launch step 24 and what it shows.
    std::function<AssistantLaunchChoice(bool dictationEnabled)> setupAssistantLaunch;
    std::function<void(bool verify)> showSetupAssistant;
    std::function<void()> openMainWindowAtLaunch;
    std::function<void()> showSettings;
    std::function<void()> updateSettings;
    // Absent, the delegate's own dictation switch.
    std::function<void()> enable;
    // Launch step 25; absent, the delegate's own (AppMenus).
    std::function<void()> startUpdates;
    // Whether updates are available (step 19 and Settings); absent, the
    // delegate's own updates answer.
    std::function<bool()> updatesAvailable;

    // Quitting: the reading side's answer and its undo, the meeting side's
    // answer, the one self-reopen, the natural-voice helpers.
    std::function<bool()> readingShouldTerminate;
    std::function<void()> readingQuitCancelled;
    std::function<TerminateReply()> meetingShouldTerminate;
    std::function<void()> reopenOnceExited;
    std::function<void()> stopNaturalVoiceHelpers;
    // Tear-down steps 5 and 8.
    std::function<void()> stopHotkeyMonitor;
    std::function<void()> hideOverlay;
    // Launch step 3: each status the dictation controller reports (empty:
    // the delegate's own status flow).
    std::function<void(const DictationStatus&)> receiveStatus;
    // What the dictation switch and the status menu reach of later stages.
    DictationHooks dictation = DictationHooks::absent();
    // What Settings and the main window reach of later stages.
    SettingsHooks settings = SettingsHooks::absent();
    // What reaches the word list and the Corrections section.
    WordListHooks words;

    // Every hook as if its feature were absent: nothing done, no observers,
    // quitting allowed; the languages' load, the status menu, the main menu
    // bar, the session changes, `enable`, the appearance, the corrections'
    // reload, the main window's opening, Settings and its refresh, the
    // updates, and the setup assistant (its launch decision, showing,
    // resumed work and reopen), the history problem's status line and the
    // dictation statuses left empty for the delegate's own.
    static AppHooks absent();
};

}  // namespace auren
