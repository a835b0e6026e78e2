#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AurenAppModel/Dictation/Control/DictationDestination.hpp"
#include "AurenAppModel/Dictation/Control/DictationFixRun.hpp"
#include "AurenAppModel/Dictation/Control/DictationHistoryTexts.hpp"
#include "AurenAppModel/Dictation/Control/DictationOverlayControl.hpp"
#include "AurenAppModel/StatusItem/StatusMenu.hpp"
#include "AurenCore/Dictation/HotkeyAction.hpp"

namespace auren {

class TaskTimer;

// What the dictation switch, its language and the status menu reach of the
// features later stages build (the dictation session, its result and fixes,
// the setup assistant, the main window, the meetings, reading aloud). Each
// hook answers as if its feature were absent until that stage replaces it:
// `absent()` gives that record.
struct DictationHooks {
    // The running dictation's history draft's language.
    std::function<std::optional<std::string>()> draftLanguage;
    // The model fix of the last dictation is still finishing.
    std::function<bool()> fixPipelineBusy;
    // The app's own program was replaced while it ran: it refuses to dictate
    // (empty: the delegate's own session's check).
    std::function<bool()> refuseIfReplaced;
    // A hold-to-talk key action (empty: the delegate's own session).
    std::function<void(HotkeyAction)> handleHotkey;
    // Ends the running model fix of the current dictation (empty: the
    // delegate's own session, with the latest committed text).
    std::function<void()> endFixing;
    // The model fix of a dictation that begins; none without one (empty:
    // the delegate's own, from the dictation settings).
    std::function<std::shared_ptr<DictationFixRun>()> makeFixPipeline;
    // What the dictation session does with the overlay (`hide` empty: the
    // app's hideOverlay).
    DictationOverlayControl overlay;
    // The kept result's text and original (as heard), and dropping it
    // (empty: the delegate's own kept result).
    std::function<std::pair<std::string, std::string>()> keptResult;
    std::function<void()> discardResult;
    // The menu's actions (empty: the delegate's own session's and kept
    // result's).
    std::function<void()> cancelDictation;
    std::function<void()> copyResult;
    std::function<void()> copyOriginal;
    // The streamed writer's hand-offs of a dictation's texts: the committed
    // text while it grows, the final text written into the target, the end
    // of the model fix of the final text. Empty: the delegate's own streamed
    // writer and model fix.
    std::function<void(const std::string& committed)> stream;
    std::function<void(const std::string& final, std::optional<DictationDestination> target)> finish;
    std::function<void(const std::string& final, const std::string& heard)> finishFixing;
    // The texts of a dictation whose model fix ended, for its history record
    // (empty: none is made here).
    std::function<void(const DictationHistoryTexts& texts)> recordHistory;
    // What the kept result's expiry and the overlay's delayed hide wait on
    // (none: the main executor's worker pool's timer), and the clipboard's
    // write (empty: the desktop's, `DictationClipboard`).
    std::shared_ptr<TaskTimer> timer;
    std::function<bool(const std::string& text)> writeClipboard;
    std::function<void()> openMainWindow;
    // The setup assistant: whether its window shows, its refresh, its
    // deferred work; absent, the delegate's own.
    std::function<bool()> setupAssistantVisible;
    std::function<void(bool force)> updateSetupAssistant;
    std::function<void()> resumeDeferredDictationSetup;
    // The meeting side: the locale lists are loaded; its menu items, tool
    // tip and icon; the menu opening and closing.
    std::function<void()> languagesLoaded;
    std::function<std::vector<StatusMenuItem>()> meetingMenuItems;
    std::function<std::optional<std::string>()> meetingToolTip;
    std::function<void()> updateStatusItem;
    std::function<void(bool open)> menuVisibilityChanged;
    // The reading side's read-selection-aloud item.
    std::function<std::optional<StatusMenuItem>()> readAloudMenuItem;

    // Every hook as if its feature were absent: no draft, nothing busy, no
    // kept result, no meeting items or tool tip, no read-aloud item, every
    // action doing nothing; `openMainWindow` left empty for the delegate's
    // own main window, the setup assistant's three for its own assistant,
    // the key's actions, the replaced-program check, `endFixing`,
    // `cancelDictation`, the model fix's maker and the writer's hand-offs for
    // the delegate's own dictation session, and the
    // kept result, its discard and copies for the delegate's own result.
    static DictationHooks absent();
};

}  // namespace auren
