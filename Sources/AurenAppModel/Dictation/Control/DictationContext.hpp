#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Dictation/Control/DictationParts.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitchState.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Dictation/HotkeyAction.hpp"
#include "AurenDictation/Controller/DictationController.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

namespace auren {

// What the dictation switch and the language side are made with: the main
// executor their tasks run on, the user's defaults, the system parts, the
// shared switch state, and the application delegate's side (each closure
// holds the delegate weakly, the ones with an answer answer as if it were
// idle once it is gone).
struct DictationContext {
    std::shared_ptr<Executor> main;
    UserDefaults defaults;
    DictationParts parts;
    std::shared_ptr<DictationSwitchState> state;

    // The dictation controller (made at launch; none before).
    std::function<std::shared_ptr<DictationController>()> controller;
    // A dictation runs or its model fix is finishing.
    std::function<bool()> isBusy;
    // The recognizer's contextual strings for a dictation in `locale`.
    std::function<std::vector<std::string>(const std::string& locale)> vocabulary;
    // The running dictation's history draft's language, none without one.
    std::function<std::optional<std::string>()> draftLanguage;
    std::function<void()> rebuildMenu;
    std::function<void()> updateSettings;
    // Shows where the user fixes what is missing: the setup assistant when it
    // shows, else Settings in the main window with focus.
    std::function<void()> showWhereToFix;
    // Lets the setup assistant go on with what it deferred.
    std::function<void()> resumeDeferredDictationSetup;
    // Tells the meeting side that the locale lists are loaded.
    std::function<void()> languagesLoaded;
    // The app refuses to dictate: its own program was replaced while it ran.
    std::function<bool()> refuseIfReplaced;
    // A hold-to-talk key action.
    std::function<void(HotkeyAction)> handleHotkey;
    // Ends the running model fix of the current dictation with what it has.
    std::function<void()> endFixing;
    // Forgets where the running dictation writes.
    std::function<void()> forgetTarget;
    // Drops the kept dictation result.
    std::function<void()> discardResult;
    std::function<void()> hideOverlay;
    // Lets the application of `pid` expose its text fields.
    std::function<void(int pid)> enableAccessibility;
};

}  // namespace auren
