/*
 * Builds a set of hooks that do nothing, for use where no dictation stands behind them: questions
 * answer false, an empty optional, an empty list or a pair of empty strings, and actions return at
 * once.
 */
#include "AurenApp/DictationControl/DictationHooks.hpp"

namespace auren {

DictationHooks DictationHooks::absent() {
    DictationHooks hooks;
    hooks.draftLanguage = [] { return std::optional<std::string>(); };
    hooks.fixPipelineBusy = [] { return false; };
    hooks.refuseIfReplaced = [] { return false; };
    hooks.handleHotkey = [](HotkeyAction) {};
    hooks.endFixing = [] {};
    hooks.keptResult = [] { return std::pair<std::string, std::string>(); };
    hooks.discardResult = [] {};
    hooks.cancelDictation = [] {};
    hooks.copyResult = [] {};
    hooks.copyOriginal = [] {};
    // Null, unlike the other hooks set here, so it has to be tested before it is called.
    hooks.openMainWindow = nullptr;
    hooks.setupAssistantVisible = [] { return false; };
    hooks.updateSetupAssistant = [](bool) {};
    hooks.resumeDeferredDictationSetup = [] {};
    hooks.languagesLoaded = [] {};
    hooks.meetingMenuItems = [] { return std::vector<StatusMenuItem>(); };
    hooks.meetingToolTip = [] { return std::optional<std::string>(); };
    hooks.updateStatusItem = [] {};
    hooks.menuVisibilityChanged = [](bool) {};
    hooks.readAloudMenuItem = [] { return std::optional<StatusMenuItem>(); };
    return hooks;
}

}  // namespace auren
