#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Shell/AppearanceChoice.hpp"
#include "AurenCore/Dictation/HistoryRetention.hpp"
#include "AurenDesktop/Hotkeys/HotkeyChoice.hpp"
#include "AurenPocket/Voices/NaturalVoicePack.hpp"

namespace auren {

// Everything Settings shows, as one value: the app builds a fresh one for
// every refresh and the pane draws every row from it. Fields in this order;
// compared field by field.
struct SetupState {
    // One natural-voice pack's row as its download state words it: the pack
    // is installed, the detail reports a failure, the line under the pack's
    // name, the button's title (none for no button) and whether it can be
    // pressed.
    struct NaturalVoiceRow {
        bool done = false;
        bool problem = false;
        std::string detail;
        std::optional<std::string> button;
        bool enabled = true;

        bool operator==(const NaturalVoiceRow&) const = default;
    };
    // Reading the selection aloud: whether it is on, and why its shortcut
    // could not be set up.
    struct ReadSelectionRow {
        bool on = true;
        std::optional<std::string> problem;

        bool operator==(const ReadSelectionRow&) const = default;
    };

    // The microphone permission: "authorized", "notDetermined", "denied",
    // "restricted" or "unknown".
    std::string microphone = "unknown";
    // The display offers XTest (typing into other apps).
    bool accessibility = false;
    // The display offers XInput2 (the hold-to-talk key's raw events).
    bool inputMonitoring = false;
    // The hold-to-talk key was refused without XInput2.
    bool inputMonitoringNeeded = false;
    // The default output has a monitor source (the computer's audio).
    bool systemAudio = false;
    bool recordSystemAudio = true;
    bool screenCaptureDefault = false;
    // The dictation language's speech-model status ("installed",
    // "supported", "downloading", "unsupported", ...); none while unknown.
    std::optional<std::string> assets;
    bool installingAssets = false;
    bool dictationEnabled = false;
    bool enabling = false;
    bool busy = false;
    std::string shortcutTitle = "Right Alt";
    HotkeyChoice shortcut = HotkeyChoice::rightOption;
    bool shortcutChangeable = true;
    bool removeFillers = true;
    bool showPreview = true;
    double previewOpacity = 0.85;
    // The app's status message.
    std::string message;
    // The speaker models' status ("verified", "notInstalled", "installing",
    // ...), its progress or error, and whether an install or check runs.
    std::optional<std::string> speakerModels;
    std::optional<std::string> speakerModelsDetail;
    bool speakerModelsBusy = false;
    // The final-transcript model's status and detail, and whether final
    // transcripts run after meetings.
    std::optional<std::string> deepTranscriptionModel;
    std::optional<std::string> deepTranscriptionDetail;
    bool deepTranscriptionEnabled = false;
    bool meetingSummaries = false;
    // Why meeting summaries cannot run; none when they can.
    std::optional<std::string> meetingSummariesUnavailable;
    bool aiFix = false;
    // Why the local model cannot fix misheard words; none when it can.
    std::optional<std::string> aiFixUnavailable;
    bool spokenCode = true;
    bool spokenCodeBackticks = true;
    // The dictation locale and the locales offered, grouped by language.
    std::string locale;
    std::vector<std::vector<std::string>> localeGroups;
    bool localeChangeable = true;
    // The fillers removed in the dictation language; none when it has no
    // filler list (the row is hidden).
    std::optional<std::string> fillerExamples;
    HistoryRetention historyRetention = HistoryRetention::standard;
    int historyCount = 0;
    bool historyUnreadable = false;
    bool historyKeepsAudio = true;
    // The bytes of kept dictation audio; none while unknown.
    std::optional<std::int64_t> historyAudioBytes;
    bool openWindowAtLaunch = true;
    AppearanceChoice appearance = AppearanceChoice::system;
    // Updates can be checked for at all (the update row is hidden without).
    bool updatesAvailable = false;
    bool checkUpdatesAutomatically = false;
    // Each natural-voice pack's row; a pack without one shows no row.
    std::map<NaturalVoicePack, NaturalVoiceRow> naturalVoices;
    // None: the row says what the switch does, not which way it is.
    std::optional<ReadSelectionRow> readSelection;

    bool operator==(const SetupState&) const = default;
};

}  // namespace auren
