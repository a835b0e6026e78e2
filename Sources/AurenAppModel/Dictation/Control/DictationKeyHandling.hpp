#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/Dictation/Control/DictationOverlayControl.hpp"
#include "AurenAppModel/Dictation/Control/DictationSessionState.hpp"
#include "AurenAppModel/Dictation/Control/DictationSwitchState.hpp"
#include "AurenAppModel/Dictation/Control/DictationTargets.hpp"
#include "AurenAppModel/Dictation/DeclinedCorrectionQueue.hpp"
#include "AurenCore/Base/Date.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Dictation/HotkeyAction.hpp"
#include "AurenDictation/Controller/DictationController.hpp"

namespace auren {

class DictationAudioWriter;

// What one hold-to-talk dictation works with: the switch's and the session's
// fields, the controller, the desktop, the check of the program on disk, the
// clock, and the delegate's side (each closure holds the delegate weakly).
struct DictationKeyContext {
    std::shared_ptr<DictationSwitchState> state;
    std::shared_ptr<DictationSessionState> session;
    std::function<std::shared_ptr<DictationController>()> controller;
    DictationTargets targets;
    // The running program is no longer the one on disk.
    std::function<bool()> programReplaced;
    std::function<Date()> now;
    // Switches dictation off; `persist` stores the choice.
    std::function<void(bool persist)> disable;
    // Gives the controller the dictation language again when it changed;
    // whether it had to.
    std::function<bool()> synchronizeLanguage;
    // The dictation locale.
    std::function<std::string()> locale;
    std::function<void()> rebuildMenu;
    DictationOverlayControl overlay;
    // Rereads the word list when it changed.
    std::function<void()> refreshWordList;
    // The corrections as they are now become this dictation's, and the
    // previous ones come back after a refused start.
    std::function<void()> takeCorrections;
    std::function<void()> restoreCorrections;
    // A writer of the audio of dictation `id` for the history; none when
    // the history keeps no audio.
    std::function<std::shared_ptr<DictationAudioWriter>(const UUID& id)> audioWriter;
    // The model fix of a dictation that begins; none without one.
    std::function<std::shared_ptr<DictationFixRun>()> makeFixPipeline;
};

// One hold-to-talk dictation as the application delegate runs it: whether a
// key press may start one (busy, a replaced program, secure input, the
// language), where its text goes, its history draft and audio, the
// controller's start and its refusal; the release, Escape and Cancel
// Dictation, the end of its model fix, and whether the focus moved since
// the press. Used on the main executor only.
class DictationKeyHandling {
public:
    static constexpr const char* secureFieldMessage = "Dictation is disabled in secure/password fields.";
    static constexpr const char* unsafeFieldReason = "This field cannot be safely updated; use Copy Result.";
    static constexpr const char* terminalFocusReason =
        "The terminal's focus changed as dictation started; use Copy Result.";
    static constexpr const char* stillStoppingMessage =
        "Previous dictation is still stopping; release and try again shortly.";
    static constexpr const char* replacedMessage =
        "Murmel was rebuilt while running. Quit and reopen Murmel to dictate again.";
    static constexpr const char* replacedTitle = "Murmel was rebuilt while running";
    static constexpr const char* replacedText = "Quit and reopen Murmel to dictate again.";
    static constexpr const char* cancelledReason = "Cancelled";

    // Every empty closure does nothing (answers false, none or empty), an
    // empty desktop has none of its parts.
    DictationKeyHandling(DictationKeyContext context, const SystemEnv& env);

    // A key action: the press runs the key-down steps, the release ends the
    // dictation, Escape cancels it; nothing while dictation is off.
    void handle(HotkeyAction action);
    // Escape and "Cancel Dictation": nothing more written ("Cancelled"), the
    // model fix ended, the controller cancelled, the overlay hidden.
    void cancelDictation();
    // Ends the model fix of the dictation; the trimmed `heard` is kept for
    // Copy Original when a fix changed what was written or `offered` differs
    // from `recognized`. Nothing without a model fix.
    void endFixing(const std::string& heard, const std::optional<std::string>& offered,
                   const std::optional<std::string>& recognized);
    // The check that the running program is still the one on disk; once it
    // is not, dictation goes off for this run with the reason shown, and
    // true.
    bool refuseIfReplaced();
    // The frontmost application or the focus is not the one of the key press.
    bool focusMovedSinceKeyDown() const;
    // The model fix is still finishing.
    bool fixPipelineFinishing() const;
    // A status the controller reported: the draft takes its first
    // utterance id and the listening times (a status of another utterance
    // changes nothing).
    void noteStatus(const DictationStatus& status);

    const DictationSessionState& session() const noexcept { return *context_.session; }

private:
    void keyDown();
    // The target choice of a press; false when the press ends there.
    bool chooseTarget();
    void blockTarget(const std::string& reason, const std::string& logged);
    bool controllerRuns() const;
    std::optional<std::string> historyAppName() const;

    DictationKeyContext context_;
    Log log_{"insertion"};
};

}  // namespace auren
