#pragma once

#include <optional>
#include <string>

#include "AurenCore/Dictation/DictationRecord.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenDesktop/Insertion/InsertionOutcome.hpp"

namespace auren {

// What the user is told at the end of a dictation, as pure decisions: the
// status line of a written result, the message and history outcome of a
// result that was not (fully) written, the message and Copy Result text of a
// failed dictation, and the sentences added for a forced stop and a result
// kept from an earlier dictation.
struct DictationConclusion {
    static constexpr const char* failedMessage = "Dictation failed; no text was inserted.";
    static constexpr const char* failedReason = "Dictation failed.";
    static constexpr const char* insertedStaysSentence = " Text inserted before the failure stays in the field.";
    static constexpr const char* keptPreviousSentence = " Copy Result still has the previous dictation.";
    static constexpr const char* finishingMessage = "Finishing locally\u2026";
    static constexpr const char* preparingMessage = "Preparing \u2014 wait before speaking";

    // "Right Alt" or "Control–Alt–Space".
    static std::string keyName(HotkeyChoice shortcut);

    // The status line of `inserted` ("Inserted — hold <key> for another
    // dictation") and `typed` ("Typed into <app> — hold …", "the app" when
    // the application is not known); empty for the others.
    static std::string outcomeMessage(const InsertionOutcome& outcome, HotkeyChoice shortcut,
                                      const std::optional<std::string>& typedAppName);

    struct Request {
        InsertionOutcome outcome;
        // Some of the text was written before writing stopped.
        bool partial = false;
        // The app or the focus is not the one of the key press.
        bool focusMoved = false;
        HotkeyChoice shortcut = HotkeyChoice::rightOption;
        std::optional<std::string> typedAppName;
    };
    struct Concluded {
        DictationRecord::Outcome history;
        std::string message;
        // Not written normally: the result goes to Copy Result and the
        // overlay shows it with the attention mark.
        bool needsAttention = false;
    };
    // How writing a result ended.
    static Concluded conclude(const Request& request);

    struct FailureRequest {
        // The controller's sentence, if any.
        std::optional<std::string> statusMessage;
        // The controller's last transcript.
        std::string statusText;
        // The committed transcript as displayed, trimmed.
        std::string cleaned;
        std::string insertedText;
        // What follows the inserted text in `cleaned`; none when `cleaned`
        // does not begin with it. `fixedRest` is that rest after the model
        // fix (the rest itself without one).
        std::optional<std::string> rest;
        std::optional<std::string> fixedRest;
        // What was heard before a fix changed it; empty when nothing did.
        std::string resultOriginal;
        bool spokenCodeChanged = false;
        bool modelFixChanged = false;
        bool streamUnverified = false;
        bool focusMoved = false;
    };
    struct Failure {
        std::string message;
        std::string resultText;
    };
    // The status line and the Copy Result text of a failed dictation.
    static Failure failure(const FailureRequest& request);

    // "spoken code and the local model's fix", "spoken code" or "the local
    // model's fix".
    static std::string changesName(bool spokenCode, bool modelFix);

    // `message` with a full stop (unless it ends with one) and the sentence
    // saying Copy Result still has the previous dictation.
    static std::string withKeptPrevious(std::string message);

    // `message` preceded by the forced-stop message, unless it already
    // begins with it.
    static std::string withForcedStop(const std::optional<std::string>& forcedStop, std::string message);
};

}  // namespace auren
