#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AurenAppModel/MainWindow/MainSection.hpp"
#include "AurenAppModel/Settings/SetupAction.hpp"
#include "AurenAppModel/Settings/SetupState.hpp"
#include "AurenCore/Base/UUID.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenCore/Dictation/HistoryRetention.hpp"

class QWidget;

namespace auren {

class ReadingPlayer;
struct SystemEnv;

// What the Settings side and the main window's opening reach of the features
// later stages build (the meetings, the history and people panes, reading
// aloud, the overlay, the updates) and of the display's permissions, and the
// timer the Settings refresh sleeps on. Each hook answers as if its feature
// were absent until that stage replaces it: `absent()` gives that record.
struct SettingsHooks {
    // The speaker models as the meeting side reports them.
    struct SpeakerModels {
        std::optional<std::string> status;
        std::optional<std::string> detail;
        bool busy = false;
    };
    // The final-transcript model's row.
    struct DeepTranscription {
        std::optional<std::string> model;
        std::optional<std::string> detail;
        bool enabled = false;
    };
    // What the dictation history service says of itself.
    struct History {
        HistoryRetention retention = HistoryRetention::standard;
        int keptCount = 0;
        bool unreadable = false;
        bool keepsAudio = true;
        std::optional<std::int64_t> audioBytes;
    };

    // The display lets the app watch the hold-to-talk key's raw events.
    std::function<bool()> inputMonitoringAllowed;
    // The default output's monitor source can be recorded.
    std::function<bool()> systemAudioAllowed;

    // ---- The meetings ----
    std::function<SpeakerModels()> speakerModels;
    std::function<DeepTranscription()> deepTranscription;
    std::function<bool()> meetingSummaries;
    // Why summaries cannot run; none when they can.
    std::function<std::optional<std::string>()> meetingSummariesUnavailable;
    // Why the local model cannot fix misheard words in `locale`.
    std::function<std::optional<std::string>(const std::string& locale)> aiFixUnavailable;
    std::function<void(bool resumable)> installSpeakerModels;
    std::function<void()> refreshSpeakerModels;
    std::function<void()> installDeepTranscriptionModel;
    std::function<void()> toggleDeepTranscription;
    std::function<void()> toggleMeetingSummaries;
    // Refreshes the new-meeting panel when it is open.
    std::function<void()> refreshMeetingStartPanel;
    // A meeting is starting, recording or finishing.
    std::function<bool()> meetingRecording;
    // The Meetings section's widget; null when the meeting side cannot give
    // one (the section then says why).
    std::function<QWidget*()> makeMeetingsPane;
    // The delegate made the Meetings section's pane.
    std::function<void(QWidget* pane)> meetingsPaneMade;
    // The app shows in the task bar for `reason` while `visible` (nothing on
    // this desktop: the reason is kept).
    std::function<void(bool visible, const std::string& reason)> setDockPresence;

    // ---- The other sections ----
    // The widget of History, Corrections, People, Reading or Tidy Up; null
    // shows the section's placeholder.
    std::function<QWidget*(MainSection)> makeSectionPane;

    // ---- The history ----
    std::function<History()> history;
    std::function<void()> reloadHistory;
    std::function<void()> confirmClearHistory;
    std::function<void(bool keep)> changeKeepsHistoryAudio;
    std::function<void(HistoryRetention)> changeHistoryRetention;

    // ---- Reading aloud ----
    // Each natural-voice pack's row, after looking at the installed packs
    // again.
    std::function<std::map<NaturalVoicePack, SetupState::NaturalVoiceRow>()> naturalVoices;
    std::function<void(SetupAction)> performReadingSetup;
    // Reading the selection aloud: on or off, and its shortcut's problem.
    std::function<std::optional<SetupState::ReadSelectionRow>()> readSelection;
    // The app's one reading player, which the Reading section shares with
    // read-aloud (none: the section makes its own), and whether a reading
    // plays on without the main window (read-aloud's own does).
    std::function<std::shared_ptr<ReadingPlayer>()> readingPlayer;
    std::function<bool(const UUID& id)> playsWithoutWindow;

    // ---- The overlay ----
    // Absent, the delegate stores the opacity and hands it to the overlay.
    std::function<void(double)> changePreviewOpacity;
    // The overlay shows a state that asks for the user's attention.
    std::function<bool()> overlayShowsAttention;

    // ---- The updates ----
    // The running updater's automatic-check setting; none without one.
    // Both absent: the delegate's own updates.
    std::function<std::optional<bool>()> updaterChecksAutomatically;
    std::function<void(bool)> setChecksAutomatically;

    // The timer the Settings refresh sleeps on; null for the main executor's
    // worker pool's.
    std::shared_ptr<TaskTimer> timer;

    // Every hook as if its feature were absent: no permissions, no speaker
    // models, final transcripts or summaries (unavailable), no local model,
    // no meeting, no Meetings widget and no other section's, an empty
    // history, no natural voices; the updates left empty for the delegate's
    // own; every action doing nothing.
    static SettingsHooks absent();
    // `absent()` with the display's and the sound server's answers: the
    // XInput2 extension, and a monitor of the default output (asked at most
    // every 5 s by the clock of `env`, which outlives the hooks).
    static SettingsHooks live(const SystemEnv& env);
};

}  // namespace auren
