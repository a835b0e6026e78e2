#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AurenMeeting/Live/Launch/MeetingSourceNotice.hpp"

namespace auren {

class CommandRunner;
class MaintenanceLauncher;
class MeetingCommands;
class MeetingController;
class MeetingRecording;
class MeetingStartPanel;
class UserDefaults;

// The meeting side's state of the application delegate, empty until the
// launch sets the meetings up. Used on the main executor only.
struct MeetingAppState {
    // The app's meeting controller; none when meetings are not available.
    std::shared_ptr<MeetingController> controller;
    // The controller as the recording controls see it (a test's own
    // recording without a controller).
    std::shared_ptr<MeetingRecording> recording;
    // The meeting notice the app shows now, if any.
    std::optional<std::string> notice;

    // ---- The start of a meeting: its panel, the models and languages ----
    // The one New Meeting Recording panel, made on the first start.
    std::shared_ptr<MeetingStartPanel> startPanel;
    // The speaker-label models' state as last reported ("verified",
    // "notInstalled", "damaged", "unknown", "unavailable"), whether a check
    // runs, a running install's progress and the last install's failure.
    std::optional<std::string> speakerModels;
    bool checkingSpeakerModels = false;
    std::optional<std::string> speakerModelInstall;
    std::optional<std::string> speakerModelError;
    // The final-transcript model's state as the same check found it:
    // "notInstalled", "downloading" or "installed" from the report,
    // "unknown" without one, "unavailable" when the check could not start;
    // none before the first check.
    std::optional<std::string> deepTranscriptionModel;
    // The last status of each checked meeting locale's speech model, the
    // locale being installed (one at a time) and each locale's last install
    // failure.
    std::map<std::string, std::string> speechModels;
    std::optional<std::string> speechModelInstalling;
    std::map<std::string, std::string> speechModelErrors;
    // That the latest meeting records the microphone only although the
    // computer's audio was wanted.
    std::optional<MeetingSourceNotice> sourceNotice;
    // ---- The tool's commands for one meeting ----
    // Runs the tool's commands; none when the tool is missing.
    std::shared_ptr<MaintenanceLauncher> maintenance{};
    // The command runner over `maintenance`, its output files in the
    // private temporary folder; none with it, or when that folder is not
    // ours.
    std::shared_ptr<CommandRunner> commands{};
    // The single-meeting commands and their holds (`maintenanceOn`), made
    // on first use.
    std::shared_ptr<MeetingCommands> meetingCommands{};
    // Whether the last check found the speaker models verified, shared with
    // the controller's automatic relabelling; none without a controller
    // that asks.
    std::shared_ptr<bool> speakerModelsVerified{};

    // The user's choice to record the computer's audio too: the defaults'
    // Boolean "meetingRecordSystemAudio"; true when unset or not a Boolean.
    static bool recordSystemAudio(const UserDefaults& defaults);
};

}  // namespace auren
