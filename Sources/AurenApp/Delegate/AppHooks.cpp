#include "AurenApp/Delegate/AppHooks.hpp"

namespace auren {

AppHooks AppHooks::absent() {
    // The dictation and settings groups start from their own absent records through the member
    // initializers, so they need no lines here.
    AppHooks hooks;
    hooks.applyAppearance = nullptr;
    hooks.setOverlayOpacity = [](double) {};
    hooks.reloadCorrectionsIfChanged = nullptr;
    hooks.overlayLevelShown = [] { return false; };
    hooks.addOverlayLevel = [](double) {};
    hooks.historyChanged = [] {};
    hooks.showHistoryProblem = nullptr;
    hooks.startReadings = [] {};
    hooks.resumePendingForgetsOnce = [] {};
    hooks.loadLanguages = nullptr;
    hooks.rebuildMenu = nullptr;
    hooks.installMainMenu = nullptr;
    // The callback is dropped and no token is returned, so no change is ever reported.
    hooks.observeSessionChanges = [](std::function<void(int, bool)>) { return std::vector<ObserverToken>{}; };
    hooks.dictationSessionChanged = nullptr;
    hooks.observeAppActivation = [](std::function<void(int)>) { return ObserverToken{}; };
    hooks.enableAccessibility = [](int) {};
    hooks.setUpMeetings = [] {};
    hooks.meetingStateChanged = [] {};
    hooks.resumeSetupAssistantWork = nullptr;
    hooks.setupAssistantLaunch = nullptr;
    hooks.showSetupAssistant = nullptr;
    hooks.openMainWindowAtLaunch = nullptr;
    hooks.showSettings = nullptr;
    hooks.updateSettings = nullptr;
    hooks.enable = nullptr;
    hooks.startUpdates = nullptr;
    hooks.updatesAvailable = nullptr;
    // Together with the meeting side's answer below, this lets a quit go ahead at once.
    hooks.readingShouldTerminate = [] { return true; };
    hooks.readingQuitCancelled = [] {};
    hooks.meetingShouldTerminate = [] { return TerminateReply::now; };
    hooks.reopenOnceExited = nullptr;
    hooks.stopNaturalVoiceHelpers = [] {};
    hooks.stopHotkeyMonitor = [] {};
    hooks.hideOverlay = [] {};
    hooks.receiveStatus = nullptr;
    return hooks;
}

}  // namespace auren
