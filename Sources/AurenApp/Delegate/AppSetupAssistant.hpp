#pragma once

#include <memory>
#include <optional>
#include <string>

#include "AurenApp/Delegate/AppHooks.hpp"
#include "AurenAppModel/Setup/SetupAssistantAction.hpp"
#include "AurenAppModel/Setup/SetupAssistantFacts.hpp"
#include "AurenAppModel/Setup/SetupAssistantFlow.hpp"
#include "AurenAppModel/Setup/SetupAssistantViewState.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/Task.hpp"

namespace auren {

class AurenAppDelegate;
struct AppShared;
class SetupAssistantWindow;

// The app's side of the setup assistant: the launch decision, the window
// shown and refreshed once a second while it is open, the facts probed for
// each refresh, every action of its pages, the finish with its one
// self-reopen, and the work an earlier run left pending taken up at launch
// (the speech model, a speaker-model download whose tool may still run, the
// deferred switching-on of dictation). Owned by the delegate, whose parts,
// hooks, dictation switch and main window it reaches; every callback and task
// it hands out holds the delegate weakly. Main executor only.
class AppSetupAssistant {
public:
    static constexpr const char* dockReason = "assistant";
    static constexpr const char* speakerInstallPIDKey = "setupAssistantSpeakerInstallPID";
    static constexpr const char* speakerInstallStartKey = "setupAssistantSpeakerInstallStart";
    static constexpr const char* finishingDownloadMessage = "Finishing the download started before Murmel reopened\u2026";

    AppSetupAssistant(AurenAppDelegate& app, AppShared& shared);
    ~AppSetupAssistant();
    AppSetupAssistant(const AppSetupAssistant&) = delete;
    AppSetupAssistant& operator=(const AppSetupAssistant&) = delete;

    // ---- Launch ----
    // What the launch shows: the check pass while a reopen's check is
    // awaited; for a user who never ran the assistant, `markDone` (stored at
    // once) when dictation is on or the microphone and Accessibility are
    // both granted, else the assistant; nothing more once done; the
    // assistant again for a run left unfinished.
    AssistantLaunchChoice launch(bool dictationEnabled);
    // Restarts what an earlier run left pending, before the launch decision.
    void resumeWork(bool dictationEnabled);

    // ---- The window ----
    // Opens the assistant: the check pass (`verify`, shown once: the awaited
    // check is forgotten) or a run, fresh after a finished one; starts the
    // once-a-second refresh.
    void show(bool verify);
    // Refreshes the window from fresh facts; without `force` only while it
    // shows.
    void update(bool force);
    bool visible() const;
    // Carries out one action of the window.
    void perform(SetupAssistantAction action);
    // The facts as they are now (the key's probe runs at most once a
    // showing, while Accessibility is granted and dictation is off).
    SetupAssistantFacts facts();
    // Ends a run: done stored, dictation switched on now, after the speech
    // model or after the reopen, the window closed; with `reopen` the app
    // is asked to quit.
    void finish(const SetupAssistantFacts& facts, bool reopen);

    // ---- Across the reopen ----
    // While quitting with the reopen asked for: starts the waiter that opens
    // the app again once this process is gone, and records the check the
    // reopened app shows.
    void reopenOnceExited();
    // Follows a speaker-model download still running from before the reopen,
    // else starts the resumable install again.
    void resumeSpeakerModelInstall();
    // The download waited for has ended: its message cleared, the
    // resumable install run again.
    void finishAwaitedDownload();
    // Switches dictation on once the deferred condition is met.
    void resumeDeferredDictationSetup();

    // Stops the refresh (the window closed).
    void stopRefresh();
    // Stops the refresh and the wait for an earlier download (the quit).
    void stopTasks();

    SetupAssistantFlow flow;
    bool verifying = false;
    bool completed = false;
    bool probedTap = false;

    // The window, made at the first showing; null before.
    SetupAssistantWindow* window() const noexcept { return window_.get(); }
    // The view state a refresh hands the window.
    SetupAssistantViewState viewState();

private:
    void makeWindow();
    void closed();
    void runEffect(SetupAssistantEffect effect);
    void showSettingsSection();
    void store(std::string_view key, bool value);
    void forget(std::string_view key);
    // A dictation interruption (sleep, an inactive session) is in force.
    bool interrupted() const;

    AurenAppDelegate& app_;
    AppShared& shared_;
    std::unique_ptr<SetupAssistantWindow> window_;
    std::optional<LaunchedTask<void>> refreshTask_;
    std::optional<LaunchedTask<void>> downloadWait_;
    Log log_{"setup"};
};

}  // namespace auren
