#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Live/Launch/MeetingSourceNotice.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkAction.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkReportHold.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"

class QTimer;

namespace auren {

class AppBulkMeetings;
class CommandRunner;
class MaintenanceLauncher;
class MeetingCommands;
class MeetingController;
class MeetingRecording;
class MeetingStartPanel;
class ReviewWindow;
class UserDefaults;
struct SessionSummary;

// What the meeting controller and the meeting commands ask of the open
// reviews, made with the controller and filled once the reviews' side is set
// up; each answers as if no review were open while empty.
struct MeetingReviewLinks {
    // The sessions open or being opened in reviews.
    std::function<std::set<std::string>()> sessionsUnderReview;
    // The automatic relabelling of a session started or ended.
    std::function<void(const std::string& sessionID, bool running)> onAutoRelabel;
    // The meeting's reviews let go of it for `hold`, then `done` is called.
    std::function<void(const std::string& sessionID, const ReviewMaintenance::Hold& hold, std::function<void()> done)>
        reviewsLetGo;
    // The meeting's hold ended: its reviews take it back.
    std::function<void(const std::string& sessionID, const ReviewMaintenance::Hold& hold)> reviewsTakeBack;
    // Opens the meeting's review (the Meetings list's way).
    std::function<void(const SessionSummary& session)> openReview;
    // An open review of the session reads its title again.
    std::function<void(const std::string& sessionID)> refreshReviewTitle;
};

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
    // Told after each check of that state, with the state before it; empty:
    // nobody follows it (the background jobs set it up).
    std::function<void(const std::optional<std::string>& from)> deepModelChecked{};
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
    // The controller's way to the reviews; none without a controller.
    std::shared_ptr<MeetingReviewLinks> reviewLinks{};
    // The words and names a new recorder is handed for its meeting's
    // languages, filled from the word list's side at set-up; none without a
    // controller.
    std::shared_ptr<std::function<std::vector<std::string>(const std::vector<std::string>& locales)>> vocabulary{};
    // What the controller calls when a meeting is marked in use or its mark
    // goes, filled by the meeting side at set-up; none without a controller
    // that tells.
    std::shared_ptr<std::function<void()>> sessionsInUseChanged{};

    // ---- Deleting several meetings at once, renaming (AppBulkMeetings) ----
    // The bulk deletion running; at most one.
    std::optional<LaunchedTask<void>> bulkRun{};
    // Its plan's action while it runs.
    std::optional<MeetingBulkAction> bulkAction{};
    // The meetings it has not done yet.
    std::int64_t bulkRemaining = 0;
    // Set by the quit while it waits for the run; its report is then held.
    bool bulkQuitting = false;
    // A finished run's report held while the app asks whether to quit.
    MeetingBulkReportHold bulkReport{};
    // The side that runs the bulk deletions and the renames; none until it
    // is bound.
    std::weak_ptr<AppBulkMeetings> bulkMeetings{};

    // ---- The reviews opened from the app (AppReviews) ----
    // The open reviews and those being loaded, at most one per meeting.
    std::map<std::string, std::shared_ptr<ReviewWindow>> reviewWindows{};
    std::map<std::string, LaunchedTask<std::shared_ptr<ReviewWindow>>> openingReviews{};
    // Reads the open reviews' titles again while any is open.
    std::shared_ptr<QTimer> reviewTitleWatch{};
    // The automatic relabelling's hold of each meeting it works on (the
    // user's commands keep theirs in `meetingCommands`).
    std::map<std::string, ReviewMaintenance::Hold> automaticHolds{};
    // How many holds on each meeting ended since launch; absent is 0.
    std::map<std::string, std::int64_t> maintenanceEnded{};
    // Set once the reviews close for the app to quit.
    bool quitting = false;

    // The user's choice to record the computer's audio too: the defaults'
    // Boolean "meetingRecordSystemAudio"; true when unset or not a Boolean.
    static bool recordSystemAudio(const UserDefaults& defaults);
};

}  // namespace auren
