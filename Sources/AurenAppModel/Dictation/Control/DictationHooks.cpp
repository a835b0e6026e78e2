/*
 * Builds the starting set of hooks. Some answer at once as if their feature were absent, while
 * others stay empty, which tells the delegate to use its own implementation.
 */
#include "AurenAppModel/Dictation/Control/DictationHooks.hpp"

namespace auren {

DictationHooks DictationHooks::absent() {
    DictationHooks hooks;
    hooks.draftLanguage = [] { return std::optional<std::string>(); };
    hooks.fixPipelineBusy = [] { return false; };
    hooks.refuseIfReplaced = nullptr;
    hooks.handleHotkey = nullptr;
    hooks.endFixing = nullptr;
    hooks.makeFixPipeline = nullptr;
    hooks.overlay = DictationOverlayControl::none();
    // `none()` fills the overlay's steps; emptying this one again selects the app's own
    // `hideOverlay`.
    hooks.overlay.hide = nullptr;
    hooks.keptResult = nullptr;
    hooks.discardResult = nullptr;
    hooks.cancelDictation = nullptr;
    hooks.copyResult = nullptr;
    hooks.copyOriginal = nullptr;
    hooks.openMainWindow = nullptr;
    hooks.setupAssistantVisible = nullptr;
    hooks.updateSetupAssistant = nullptr;
    hooks.resumeDeferredDictationSetup = nullptr;
    hooks.languagesLoaded = [] {};
    // The menu queries return an empty list or none, so a menu can be built before the features
    // exist.
    hooks.meetingMenuItems = [] { return std::vector<StatusMenuItem>(); };
    hooks.meetingToolTip = [] { return std::optional<std::string>(); };
    hooks.updateStatusItem = [] {};
    hooks.menuVisibilityChanged = [](bool) {};
    hooks.readAloudMenuItem = [] { return std::optional<StatusMenuItem>(); };
    return hooks;
}

}  // namespace auren
