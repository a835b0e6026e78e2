#pragma once

#include <QColor>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenAppModel/Review/PlaybackEngine.hpp"
#include "AurenAppModel/Review/ReviewPlayer.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphBreaks.hpp"
#include "AurenMeeting/Workspace/Review/Maintenance/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/Playback/ReviewEchoMaskFollow.hpp"
#include "AurenMeeting/Workspace/Review/Session/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/Turns/StateChangeTracker.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QLineEdit;

namespace auren {

class ReviewBars;
class ReviewClosing;
class ReviewJoins;
class ReviewPanes;
class ReviewPlaybackControls;
class ReviewScreenText;
class ReviewSpeakerCommands;
class ReviewSurface;
class ReviewWordCommands;
class ReviewWindowWordEditHost;
class ReviewWordEditCoordinator;
struct ReviewWindowShared;
class SpeakerSidebarView;
class TurnListView;

// What a review window works with besides its session.
struct ReviewWindowServices {
    // The clocks: the boot clock times the return to the window.
    std::reference_wrapper<const SystemEnv> env;
    // The app's user defaults (playback speed, the pane memory).
    UserDefaults defaults;
    // Makes the player's engine of each loaded composition.
    PlaybackEngineFactory makeEngine;
    // Builds the playback off the main thread; unset: the composition's own.
    std::function<SessionAudioComposition::Playback(const std::filesystem::path&, const SessionManifest&,
                                                    std::stop_token)>
        makePlayback{};
    // Whether a screen reader runs; unset: AT-SPI's status on the session bus.
    std::function<bool()> screenReaderRunning{};
    // Reads a speaker's name to the screen reader; unset: an alert on the
    // hidden label that carries it.
    std::function<void(const std::string&)> announce{};
    // Sounds the alert of a command that finds nothing; unset: the system's.
    std::function<void()> beep{};
    // Whether the left mouse button is down; unset: the application's.
    std::function<bool()> leftButtonDown{};
    // Whether a lower-cased word is an ordinary dictionary word; unset: the
    // system spell checker's answer.
    std::function<bool(const std::string&)> isDictionaryWord{};
    // The word list's terms for the screen text's candidates (run off the
    // main thread; a throw: unreadable); unset: the support folder's list.
    std::function<std::vector<std::string>()> knownTerms{};
};

// What a review is opened with.
struct ReviewWindowOpening {
    std::string sessionID;
    std::filesystem::path session;  // the meeting's session folder
    std::shared_ptr<MaintenanceLauncher> maintenance{};
    // The session's main executor, edit engine and export timer.
    std::shared_ptr<Executor> main;
    std::shared_ptr<ReviewEngine> engine;
    std::shared_ptr<TaskTimer> timer;
    // The people store's folder ("Speakers" under the support folder).
    std::filesystem::path peopleFolder;
    ReviewWindowServices window;
    // The meeting's title now; unset: MeetingNaming::currentTitle. Run off
    // the main thread.
    std::function<std::optional<std::string>(const std::filesystem::path&)> title{};
};

// The editor of one recorded meeting: the window (or embedded surface)
// over one ReviewSession, owning its player, speakers sidebar, turn list,
// panes and surface. It keeps no meeting data: every refresh reads the
// session again; session changes are coalesced into one refresh on a later
// turn of the main executor. Held by a shared_ptr: every callback it hands
// out holds it weakly. Main thread only.
class ReviewWindow : public std::enable_shared_from_this<ReviewWindow> {
public:
    // One footer notice.
    struct Notice {
        std::string text;
        QColor color;
        std::optional<std::string> button{};
        std::optional<std::string> action{};
        bool enabled = true;
        std::optional<std::string> secondButton{};
        std::optional<std::string> secondAction{};
        bool operator==(const Notice&) const = default;
    };

    static constexpr const char* titleSuffix = " \u2014 Review";
    static constexpr int minimumWidth = 900;
    static constexpr int minimumHeight = 560;
    // Coming back to the window after longer than this rereads the labels.
    static constexpr BootClock::duration awayBeforeReread = std::chrono::seconds(2);

    // Opens a meeting's review: the session made (its errors passed on
    // unchanged, and then no window), the remembered toggles copied into
    // it, the title read off the main thread; the window is built, not shown.
    static Task<std::shared_ptr<ReviewWindow>> open(ReviewWindowOpening opening);
    // Builds the window over a loaded session: views, wiring, the first
    // playback load and the first refresh. `title` none: the session's name.
    static std::shared_ptr<ReviewWindow> make(std::string sessionID, std::shared_ptr<ReviewSession> review,
                                              std::optional<std::string> title, ReviewWindowServices services);
    ~ReviewWindow();
    ReviewWindow(const ReviewWindow&) = delete;
    ReviewWindow& operator=(const ReviewWindow&) = delete;

    const std::string& sessionID() const { return sessionID_; }
    const std::shared_ptr<ReviewSession>& review() const { return review_; }
    // Run once the review has closed.
    std::function<void()> onClose;
    // Told as a relabel by the tool starts (true) and ends (false).
    std::function<void(bool)> onRelabel;
    // Set by the app that opens the review: the often-heard-as spellings
    // the word list has for a term (none: not in the list), and the adding
    // of a term with an optional heard-as spelling, answering the notice.
    std::function<std::optional<std::vector<std::string>>(const std::string& term)> wordListHeardAs;
    std::function<std::string(const std::string& term, const std::optional<std::string>& heardAs)> addWordListTerm;

    const std::string& meetingTitle() const { return meetingTitle_; }
    // Retitles the window at once.
    void setMeetingTitle(std::string title);

    ReviewSurface& surface() const { return *surface_; }
    ReviewPlayer& player() const { return *player_; }
    SpeakerSidebarView* sidebar() const;
    TurnListView* turnList() const;
    // Made on first use.
    ReviewPanes& panes();
    // The word edits in flight and unsaved; made on first use.
    ReviewWordEditCoordinator& wordEdits();
    QLineEdit* searchField() const;

    // Brings the window to the front, the turn list focused, its first
    // shown turn selected when none is.
    void show();
    // Steps aside while a maintenance command holds the meeting: the open
    // word edit handed over unless only its spacing changed, the player
    // invalidated, the session paused with `banner` as its reason.
    Task<void> pauseForMaintenance(ReviewMaintenance::Hold hold, std::string banner);

    // Redraws every view from the session, now.
    void refresh();
    // Rereads the session, then reloads the player; returns at once.
    void reloadAll();
    // Runs one session operation in a task of its own; its failure (not a
    // cancellation) shows in the footer and drops pending joins.
    void perform(std::function<Task<void>(std::shared_ptr<ReviewSession>)> operation);

    // The window became active / stopped being active.
    void windowDidBecomeKey();
    void windowDidResignKey();
    // The search field's text changed.
    void controlTextDidChange();

    // The player loaded again from the snapshot's manifest.
    void reloadPlayback();
    // The playback bar redrawn from the player.
    void refreshPlayback();
    // The microphone's volume plan computed again and applied.
    Task<void> refreshMicVolume();
    void refreshToolbar();
    void refreshFooter();
    // Forgets the user's pending joins of rows.
    void dropJoins();
    // Rereads the session in a task of its own (not while closing or
    // paused), the player reloaded when its audio changed.
    void reloadLabels();
    // Whether the turn list and the sidebar are still there.
    bool viewsAlive() const;

    // ---- Display state -------------------------------------------------
    const std::optional<std::string>& problem() const;
    const std::optional<std::string>& notice() const;
    void setProblem(std::optional<std::string> problem);
    const std::string& query() const;
    ReviewParagraphBreaks& paragraphBreaks();
    const std::vector<ReviewParagraph>& allParagraphs() const;
    const std::optional<LaunchedTask<void>>& closeTask() const;
    // Closing has begun with `task`; from then on rereads do nothing.
    void beganClosing(LaunchedTask<void> task);
    // How many refreshes ran, and player loads were asked for.
    std::int64_t refreshCount() const;
    std::int64_t playbackLoads() const;

    // ---- Parts ---------------------------------------------------------
    // Each made with the window, handed it and the views and state its
    // parts share, and owning its own state; they live as long as it does.
    const ReviewWindowServices& services() const { return services_; }
    // The toolbar, footer and layout; the playback bar and its commands.
    ReviewBars& bars() { return *bars_; }
    const ReviewBars& bars() const { return *bars_; }
    ReviewPlaybackControls& playback() { return *playback_; }
    // The screen text panel and its batches.
    ReviewScreenText& screenText() { return *screenText_; }
    // Closing, and the word commands.
    ReviewClosing& closer() { return *closer_; }
    ReviewWordCommands& wordCommands() { return *wordCommands_; }
    // The joins and splits of turns, and the speaker commands.
    ReviewJoins& joins() { return *joins_; }
    ReviewSpeakerCommands& speakerCommands() { return *speakerCommands_; }

private:
    ReviewWindow(std::string sessionID, std::shared_ptr<ReviewSession> review, std::optional<std::string> title,
                 ReviewWindowServices services);

    void build();
    void wire();
    void scheduleRefresh();
    void showRowsOf(const std::vector<ReviewParagraph>& rows, const ReviewShownTurns& shown,
                    const ReviewEditability& editability, const SpeakerProjection& projection);

    // The tasks the window starts, each holding it weakly.
    struct Tasks;

    const std::string sessionID_;
    const std::shared_ptr<ReviewSession> review_;
    const ReviewWindowServices services_;
    std::string meetingTitle_;
    std::unique_ptr<ReviewSurface> surface_;
    std::shared_ptr<ReviewPlayer> player_;
    // The views, controls and display state its parts share.
    // Every row of the transcript before the search narrows them.
    std::vector<ReviewParagraph> allParagraphs_;
    const std::unique_ptr<ReviewWindowShared> shared_;
    // The parts, made after the shared record and gone before it.
    std::unique_ptr<ReviewBars> bars_;
    std::unique_ptr<ReviewPlaybackControls> playback_;
    std::unique_ptr<ReviewScreenText> screenText_;
    std::unique_ptr<ReviewClosing> closer_;
    std::unique_ptr<ReviewWordCommands> wordCommands_;
    std::unique_ptr<ReviewJoins> joins_;
    std::unique_ptr<ReviewSpeakerCommands> speakerCommands_;

    // The window's own display state, gone before its parts.
    // Placed on the screen once; left at this boot time; a refresh asked
    // for on a later turn; the reverts the rows have seen.
    bool positioned_ = false;
    std::optional<BootClock::time_point> resignedKeyAt_;
    bool refreshScheduled_ = false;
    std::int64_t revertsSeen_ = 0;
    // The player's state shown; the audio chunks it loaded; the echo mask
    // the playback follows.
    StateChangeTracker<ReviewPlayer::State> shownPlayerState_;
    std::vector<AudioChunkRecord> loadedChunks_;
    ReviewEchoMaskFollow echoMaskFollow_;
    std::int64_t refreshes_ = 0;
    std::int64_t playbackLoads_ = 0;
    // The word edits and the host they are made over; made on first use.
    std::shared_ptr<ReviewWindowWordEditHost> wordEditHost_;
    std::shared_ptr<ReviewWordEditCoordinator> wordEdits_;
};

}  // namespace auren
