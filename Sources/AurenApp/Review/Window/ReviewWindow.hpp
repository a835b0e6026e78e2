#pragma once

#include <QColor>
#include <QPointer>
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
#include "AurenAppModel/Review/Speakers/SpeakerSidebarRow.hpp"
#include "AurenCore/Concurrency/BootClock.hpp"
#include "AurenCore/Concurrency/Task.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraph.hpp"
#include "AurenMeeting/Finishing/PostProcessing/ReviewParagraphs/ReviewParagraphBreaks.hpp"
#include "AurenMeeting/Workspace/Review/ReviewEchoMaskFollow.hpp"
#include "AurenMeeting/Workspace/Review/ReviewFollow.hpp"
#include "AurenMeeting/Workspace/Review/ReviewMaintenance.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSession.hpp"
#include "AurenMeeting/Workspace/Review/ReviewSpeakerAnnouncer.hpp"
#include "AurenMeeting/Workspace/Review/StateChangeTracker.hpp"
#include "AurenStorage/Session/SessionManifest.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QAction;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace auren {

class EditModeBanner;
class ReviewPanes;
class ScreenTextPanel;
class ReviewSurface;
class ReviewWindowWordEditHost;
class ReviewWordEditCoordinator;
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

    // The turn list's open word field, read as it closes.
    struct OpenWordEdit {
        std::vector<WordRef> words;
        std::string shown;  // the words' text as shown
        std::string typed;  // the field's text
        ReviewRevision seen;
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
    SpeakerSidebarView* sidebar() const { return sidebar_; }
    TurnListView* turnList() const { return turnList_; }
    // Made on first use.
    ReviewPanes& panes();
    // The word edits in flight and unsaved; made on first use.
    ReviewWordEditCoordinator& wordEdits();
    QLineEdit* searchField() const { return searchField_; }
    QLabel* statusLabel() const { return statusLabel_; }

    // Brings the window to the front, the turn list focused, its first
    // shown turn selected when none is.
    void show();
    // Steps aside while a maintenance command holds the meeting: the open
    // word edit handed over unless only its spacing changed, the player
    // invalidated, the session paused with `banner` as its reason.
    Task<void> pauseForMaintenance(ReviewMaintenance::Hold hold, std::string banner);
    // The typed edit an open word field hands over: none when nothing is
    // open or the text differs from the shown words only in spacing.
    static std::optional<ReviewSession::TypedEdit> typedEdit(const std::optional<OpenWordEdit>& edit);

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
    // The sidebar's rows, one per speaker shown.
    std::vector<SpeakerSidebarRow> sidebarRows() const;
    // Forgets the user's pending joins of rows.
    void dropJoins();

    // The review's shortcut and playback keys; false: not handled.
    bool handleKey(QKeyEvent& event);
    bool handlePlaybackKey(QKeyEvent& event);

    // ---- Display state -------------------------------------------------
    const std::optional<std::string>& problem() const { return problem_; }
    const std::optional<std::string>& notice() const { return notice_; }
    void setProblem(std::optional<std::string> problem) { problem_ = std::move(problem); }
    const std::string& query() const { return query_; }
    ReviewParagraphBreaks& paragraphBreaks() { return paragraphBreaks_; }
    const std::vector<ReviewParagraph>& allParagraphs() const { return allParagraphs_; }
    const std::vector<Notice>& shownNotices() const { return shownNotices_; }
    const std::vector<AudioChunkRecord>& loadedChunks() const { return loadedChunks_; }
    bool played() const { return played_; }
    const std::optional<LaunchedTask<void>>& closeTask() const { return closeTask_; }
    // Closing has begun with `task`; from then on rereads do nothing.
    void beganClosing(LaunchedTask<void> task);
    // How many refreshes ran, and player loads were asked for.
    std::int64_t refreshCount() const { return refreshes_; }
    std::int64_t playbackLoads() const { return playbackLoads_; }

private:
    ReviewWindow(std::string sessionID, std::shared_ptr<ReviewSession> review, std::optional<std::string> title,
                 ReviewWindowServices services);

    void build();
    QWidget* makeContent();
    void wire();
    void scheduleRefresh();
    void reloadLabels();
    bool viewsAlive() const;
    void showRowsOf(const std::vector<ReviewParagraph>& rows, const ReviewShownTurns& shown,
                    const ReviewEditability& editability, const SpeakerProjection& projection);

    // The tasks the window starts, each holding it weakly.
    struct Tasks;
    friend struct Tasks;
    // The toolbar, footer and playback bar, and the playback commands.
    friend class ReviewBars;
    friend class ReviewPlaybackControls;
    // The export menu's save and copy.
    friend class ReviewExport;
    // The screen text panel and its batches.
    friend class ReviewScreenText;
    // Closing, the word edits' host and the word commands.
    friend class ReviewClosing;
    friend class ReviewWindowWordEditHost;
    friend class ReviewWordCommands;
    // The joins and splits of turns.
    friend class ReviewJoins;
    // The speaker commands and the shortcut keys.
    friend class ReviewSpeakerCommands;
    friend class ReviewKeys;

    const std::string sessionID_;
    const std::shared_ptr<ReviewSession> review_;
    const ReviewWindowServices services_;
    std::string meetingTitle_;
    std::unique_ptr<ReviewSurface> surface_;
    std::shared_ptr<ReviewPlayer> player_;
    QPointer<SpeakerSidebarView> sidebar_;
    QPointer<TurnListView> turnList_;
    QPointer<ReviewPanes> panes_;

    // Toolbar, playback bar and footer controls.
    QPointer<QPushButton> speakersButton_;
    QPointer<QPushButton> playButton_;
    QPointer<QLabel> timeLabel_;
    QPointer<QSlider> scrubber_;
    QPointer<QComboBox> speedPopUp_;
    QPointer<QLabel> speakingLabel_;
    QPointer<QPushButton> nextUncertainButton_;
    QPointer<QToolButton> assignPopUp_;
    QPointer<QPushButton> splitButton_;
    QPointer<QToolButton> speakersPopUp_;
    QPointer<QLineEdit> searchField_;
    QPointer<QToolButton> exportPopUp_;
    QPointer<QPushButton> screenTextButton_;
    QPointer<QPushButton> editButton_;
    QPointer<EditModeBanner> editBanner_;
    QPointer<QCheckBox> learnBox_;
    QPointer<QLabel> statusLabel_;
    QPointer<QWidget> notices_;
    QPointer<QVBoxLayout> noticesLayout_;
    // Holds the speaker announced to a screen reader as its accessible name.
    QPointer<QLabel> announcement_;
    // The speakers menu's items.
    QPointer<QAction> confirmAllItem_;
    QPointer<QAction> findMoreItem_;
    QPointer<QAction> microphoneItem_;
    QPointer<QAction> autoMergeItem_;
    QPointer<QAction> undoItem_;
    // The screen text panel shown, and its batch running.
    QPointer<ScreenTextPanel> screenTextPanel_;
    std::optional<LaunchedTask<void>> screenOCRTask_;

    bool scrubbing_ = false;
    bool played_ = false;
    ReviewFollow follow_;
    ReviewSpeakerAnnouncer announcer_;
    std::vector<std::string> assignSignature_;
    std::optional<std::string> problem_;
    std::optional<std::string> notice_;
    std::optional<std::pair<std::string, std::optional<std::string>>> offeredTerm_;
    std::string query_;
    ReviewParagraphBreaks paragraphBreaks_;
    std::vector<ReviewParagraph> allParagraphs_;
    std::int64_t joinsCleared_ = 0;
    std::int64_t revertsSeen_ = 0;
    bool positioned_ = false;
    StateChangeTracker<ReviewPlayer::State> shownPlayerState_;
    std::optional<BootClock::time_point> resignedKeyAt_;
    std::optional<LaunchedTask<void>> closeTask_;
    bool refreshScheduled_ = false;
    std::vector<Notice> shownNotices_;
    std::vector<AudioChunkRecord> loadedChunks_;
    ReviewEchoMaskFollow echoMaskFollow_;
    std::int64_t refreshes_ = 0;
    std::int64_t playbackLoads_ = 0;
    std::shared_ptr<ReviewWindowWordEditHost> wordEditHost_;
    std::shared_ptr<ReviewWordEditCoordinator> wordEdits_;
};

}  // namespace auren
