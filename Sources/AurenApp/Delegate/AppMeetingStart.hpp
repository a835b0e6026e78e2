#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AurenAppModel/MeetingStart/MeetingStartEnvironment.hpp"
#include "AurenAudio/Capture/InputDevices.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenMeeting/Live/Launch/MeetingStartSettings.hpp"

namespace auren {

class AurenAppDelegate;
struct AppShared;

// What the start of a meeting asks of the system: the input devices now, the
// free bytes of a folder's volume (none when unreadable) and the IANA zone of
// a default meeting name. `live` gives the sound server's, statvfs and the
// host's zone; tests give theirs.
struct MeetingStartParts {
    std::function<InputDevices()> devices;
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeBytes;
    std::function<std::string()> timeZone;

    static MeetingStartParts live();
};

// The app's start of a meeting: the one New Meeting Recording panel (made on
// first use, kept in MeetingAppState), the environment it shows, the start
// it asks for (refused with a message, or started, remembered and saved),
// the speech models of the meeting languages (checked, installed one at a
// time), the meeting languages handed over once loaded, and the reasons the
// app would show in the task bar (kept only: this desktop has no Dock).
// Owned by the delegate; every callback it hands out holds the delegate
// weakly. Main executor only.
class AppMeetingStart {
public:
    static constexpr const char* lastSettingsKey = "meeting.lastSettings";
    static constexpr const char* consentDismissedKey = "meeting.consentReminderDismissed";
    static constexpr const char* meetingLocalesKey = "meetingLocales";
    static constexpr const char* startReason = "start";
    static constexpr const char* unavailableMessage = "Meetings are not available.";
    static constexpr const char* noLanguageMessage = "Still finding the meeting language; try again in a moment.";

    AppMeetingStart(AurenAppDelegate& app, AppShared& shared);
    ~AppMeetingStart();
    AppMeetingStart(const AppMeetingStart&) = delete;
    AppMeetingStart& operator=(const AppMeetingStart&) = delete;

    // The status menu's and the Meetings pane's action: opens the panel
    // (nothing without a meeting controller) with a fresh default name, the
    // remembered languages and reminder choice; loads the languages when
    // none are known and asks for the speaker models unless verified.
    void startMeetingRecording();
    // The panel's start: a message when refused (no controller, no meeting
    // language yet, the controller's refusal), else none once the meeting
    // starts, its languages, settings and reminder choice stored.
    std::optional<std::string> startMeeting(const MeetingStartSettings& settings, bool hideConsentReminder);
    // What the panel shows now.
    MeetingStartEnvironment startPanelEnvironment() const;
    // Starts a check of one locale's speech model; the status is stored and
    // the panel refreshed when it ends ("unknown" for any failure).
    void checkMeetingSpeechModel(const std::string& locale);
    // Starts installing one locale's speech model; nothing while another
    // install runs. Its end (a failure's message kept for the locale) forgets
    // the status and checks again.
    void installMeetingSpeechModel(const std::string& locale);
    // The dictation languages are loaded: the panel gets the meeting
    // languages.
    void languagesLoaded();
    // Stores the normalized settings' languages as "meetingLocales" unless
    // there are none.
    void rememberMeetingLocales(const MeetingStartSettings& settings);
    // Adds or removes a reason to show in the task bar, and tells the hook.
    void setDockPresence(bool visible, const std::string& reason);
    const std::set<std::string>& dockReasons() const noexcept { return dockReasons_; }
    // Refreshes the panel when there is one.
    void refreshStartPanel();

    MeetingStartParts parts = MeetingStartParts::live();

private:
    std::string shownIn() const;
    static Task<void> checking(std::weak_ptr<AurenAppDelegate> weak, std::string locale);
    static Task<void> installing(std::weak_ptr<AurenAppDelegate> weak, std::string locale);

    AurenAppDelegate& app_;
    AppShared& shared_;
    std::set<std::string> dockReasons_;
    // The running checks, installs and language load, cancelled with the
    // delegate.
    std::vector<LaunchedTask<void>> tasks_;
};

}  // namespace auren
