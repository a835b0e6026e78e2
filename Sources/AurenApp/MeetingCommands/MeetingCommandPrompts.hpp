#pragma once

#include <functional>
#include <optional>
#include <string>

namespace auren {

class MeetingAudioPreferences;

// The questions and alerts of the app's meeting commands. Each raises the
// app and runs application-modal, the confirming button first and "Cancel"
// second; questions wait for their answer (a nested event loop), alerts
// with their one button return at once. `live` gives the app's own,
// QMessageBoxes; tests may give their own.
struct MeetingCommandPrompts {
    static constexpr const char* dontAskAgainTitle = "Don\u2019t ask again";
    static constexpr const char* forgetSamplesTitle = "Also forget voice samples learned from this meeting";

    // `title` as the message, `text` as the informative text, the buttons
    // `button` and "Cancel": true for `button`.
    std::function<bool(const std::string& title, const std::string& text, const std::string& button)> confirm;
    // "Move “<title>” to the Trash?" with the forget check box: nothing when
    // cancelled, else whether the box was ticked.
    std::function<std::optional<bool>(const std::string& title)> confirmDeleteMeeting;
    // "Delete the audio of “<title>”?" with "Don’t ask again", asked only
    // while the preferences ask first; "Delete Audio" with the box ticked
    // stops the asking. True when the audio may go.
    std::function<bool(const std::string& title, const MeetingAudioPreferences& preferences)> confirmDeleteAudio;
    // An alert with one default button.
    std::function<void(const std::string& message, const std::string& informative)> alert;

    static MeetingCommandPrompts live();
};

}  // namespace auren
