#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "AurenAppModel/MainWindow/MainSectionContent.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingEdits.hpp"
#include "AurenAppModel/MainWindow/Meetings/LiveMeetingHeader.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingCatalogRead.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingListReads.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingListRows.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingListSelection.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingListState.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingsPaneAction.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingWorkState.hpp"
#include "AurenCore/Concurrency/Executor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingCommand.hpp"
#include "AurenMeeting/Workspace/Controller/MeetingRecordingControls.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingActionPolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkPlan.hpp"
#include "AurenStorage/UserStores/UserDefaults.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace auren {

class KeyTableView;
class MeetingActionsButton;
class MeetingPeopleCache;
class MeetingRowHover;
class MeetingNavigation;
class MeetingRenaming;
class MeetingTableModel;
class SectionEmptyView;
struct SystemEnv;

// The views of the Meetings section's list.
struct MeetingsPaneViews {
    // The list, or one meeting's view in its place.
    QStackedWidget* content = nullptr;
    QWidget* listView = nullptr;
    QLineEdit* search = nullptr;
    KeyTableView* table = nullptr;
    SectionEmptyView* emptyView = nullptr;
    QLabel* footer = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* startButton = nullptr;
    // The menu of actions for the selected meetings.
    MeetingActionsButton* selectionActions = nullptr;
    // Which rows show their action buttons.
    MeetingRowHover* rowHover = nullptr;
    // Hidden; its accessible name is the last selection announcement.
    QLabel* announcer = nullptr;
};

// The Meetings section of the main window: every meeting of the sessions
// folder in day groups, newest first with the meeting being recorded on
// top, filtered by the search field. The catalog is read off the main
// thread, one read at a time (a refresh asked for meanwhile makes exactly
// one more read after it), and re-read every 2 s while work may still change
// the list. Meetings are selected by session ID across reads and bulk
// deletions; group rows are never selected. Made and used on the main
// executor's thread, which is the GUI thread.
class MeetingsPane final : public QWidget, public MainSectionContent {
public:
    static constexpr const char* noMeetingsTitle = "No meetings yet";
    static constexpr const char* noMeetingsText =
        "Record a call or a room. Everything is transcribed on this computer; you name the speakers afterwards.";
    static constexpr const char* startTitle = "Start Recording\u2026";
    // The record button's title in a narrow list.
    static constexpr const char* recordTitle = "Record\u2026";
    // The list area never gets shorter.
    static constexpr int minimumListHeight = 200;
    // The columns' widths: the fixed actions column and the least the
    // others keep.
    static constexpr int actionsWidth = 92;
    static constexpr int minimumNameWidth = 110;
    static constexpr int minimumWhenWidth = 80;
    static constexpr int minimumDescriptionWidth = 60;
    static constexpr int groupRowHeight = 28;
    static constexpr int rowHeight = 30;
    static constexpr int twoLineRowHeight = 44;

    struct Request {
        // The sessions folder whose session folders are listed.
        std::filesystem::path root;
        std::function<void(MeetingsPaneAction, const SessionSummary&)> perform;
        std::function<void(const SessionSummary&)> openReview;
        // Claims a session for an operation the pane runs (with its text);
        // false when it is in use already.
        std::function<bool(const std::string& sessionID, const std::string& operation)> beginUsing;
        std::function<void(const std::string& sessionID)> endUsing;
        std::function<LiveMeetingHeader(const std::string& sessionID, const std::optional<SessionSummary>& row)>
            liveHeader;
        // The main executor the reads come back on (its workers run them)
        // and the timer of the 2-second re-read.
        std::shared_ptr<Executor> main;
        std::shared_ptr<TaskTimer> timer;
        MeetingCatalogRead::Dependencies catalog;
        // The standard defaults (the pending exports).
        UserDefaults defaults;
        std::reference_wrapper<const SystemEnv> env;
    };

    explicit MeetingsPane(Request request, QWidget* parent = nullptr);
    ~MeetingsPane() override;
    MeetingsPane(const MeetingsPane&) = delete;
    MeetingsPane& operator=(const MeetingsPane&) = delete;

    // ---- What the owner tells the list ----
    // Reads the catalog again (coalesced while a read runs).
    void refresh();
    // Selects the meeting at the next read (clearing a search that hides
    // it), or only reads again without an ID.
    void select(const std::optional<std::string>& sessionID);
    void updateSummarizing(const std::optional<std::string>& sessionID);
    void updateDeepStates(std::map<std::string, std::string> states, std::optional<std::string> running,
                          std::set<std::string> queuedAutomatically);
    void updateEchoStates(std::map<std::string, std::string> states,
                          std::map<std::string, EchoCatchUpSchedule::RunEnd> problems);
    // Reads again, shows the rows again or only the live header, as
    // MeetingStateChange decides.
    void updateMeetingState(const MeetingState& state);
    // The operations of the app per session ID; the list reads again while
    // any runs and redraws its rows.
    void setRunning(std::map<std::string, std::string> running);
    void bulkDeletionStarted(const std::set<std::string>& sessionIDs);
    void bulkDeletionEnded();
    // Rebuilds the rows from the last read and selects `selecting`.
    void reloadRows(const std::set<std::string>& selecting, bool scroll);

    // ---- The list's width ----
    // Fits the columns to the list's visible width; crossing 470 switches
    // the one-line and two-line layouts (the record button's title and tool
    // tip with them) and reloads the rows keeping the selection, the top row
    // and a visible selected row in view. The pane calls it whenever the
    // table's viewport changes its width.
    void fitList(double width);

    // ---- Actions on the selection and the rows ----
    // The actions MeetingRowActions enables for a meeting (none without
    // one), with its exported transcript and transcript files read here.
    std::set<MeetingActionPolicy::Action> enabledActions(const std::optional<SessionSummary>& meeting) const;
    // The buttons a meeting row enables (MeetingRowActions).
    std::set<MeetingRowActionsView::Kind> rowActions(const SessionSummary& meeting) const;
    // The meeting a single-meeting action applies to: the one selected
    // meeting when the action is allowed for it; otherwise nothing, after a
    // beep (none when nothing is selected).
    std::optional<SessionSummary> selection(MeetingActionPolicy::Action action);
    // Opens the one selected meeting (`onOpen`); beeps when several are.
    void openSelection();
    // Runs a pane action on the selected meeting when the policy allows it.
    void act(MeetingsPaneAction action, MeetingActionPolicy::Action policy);

    // ---- What the other parts read ----
    std::vector<SessionSummary> selectedSessions() const;
    std::optional<SessionSummary> selectedSession() const;
    std::vector<std::string> selectedSessionIDs() const;
    std::optional<SessionSummary> session(int row) const;
    std::optional<int> rowIndex(const std::string& sessionID) const;
    std::vector<SessionSummary> shownSessions() const;
    std::optional<std::string> selectionAnnouncement() const;
    // The sessions folder and the closures the pane was made with.
    const Request& request() const noexcept { return request_; }
    const MeetingWorkState& work() const noexcept { return work_; }
    const std::vector<SessionSummary>& sessions() const noexcept { return sessions_; }
    const std::vector<MeetingListRow>& rows() const noexcept { return rows_; }
    const std::set<std::string>& staleFiles() const noexcept { return staleFiles_; }
    MeetingListState& listState() noexcept { return listState_; }
    const MeetingsPaneViews& views() const noexcept { return views_; }
    bool loading() const noexcept { return reads_->loading(); }
    int readsStarted() const noexcept { return reads_->started(); }
    bool onScreen() const noexcept { return onScreen_; }
    // Whether Start Recording… may start a meeting now (MeetingStartAvailability).
    bool canStartRecording() const;

    // The list or one meeting's view with its embedded review.
    MeetingNavigation& navigation() const noexcept { return *navigation_; }
    void updateButtons();
    // Shows a meeting's new name in the list's own copy of it at once (the
    // rows, the live header, `onTitleChanged`), before the next read; false
    // when the meeting is not listed.
    bool showName(const std::string& sessionID, const std::string& name, MeetingNameSource source);

    // ---- Reading again while work runs ----
    bool somethingIsWorking() const;
    // Schedules one read after MeetingReadAgain's delay when it is due.
    void readAgainWhileWorking();
    // A window became the active one: reads again when it is this pane's.
    void windowBecameKey(const QWidget* window);

    // ---- MainSectionContent ----
    void sectionDidShow() override;
    void sectionDidHide() override;
    bool sectionShouldClose() override;
    void sectionWindowDidBecomeKey() override;
    void sectionWindowDidResignKey() override;
    QLineEdit* searchField() const override;
    QWidget* preferredFirstResponder() const override;
    ReviewWindow* embeddedReview() const override;

    // Each shown title that changed between two reads, by session ID.
    std::function<void(const std::string& sessionID)> onTitleChanged;
    // Tells assistive technology a selection count; posts an alert by default.
    std::function<void(const std::string& text)> announce;
    // Opens one meeting (Return, a double click); shows its view in the
    // section by default.
    std::function<void(const SessionSummary&)> onOpen;
    // Starts renaming a meeting in the list (Ctrl+R).
    std::function<void(const SessionSummary&)> onBeginRename;
    // A row's button or menu item chosen, with the row's session ID.
    std::function<void(MeetingRowActionsView::Kind, const std::string& sessionID)> onRowAction;
    // Tells the user an action has no target; the system beep by default.
    std::function<void()> beep;
    // The status text of a running bulk operation.
    std::optional<std::string> bulkStatus;
    // The section was left (after the pane's own work for it).
    std::function<void()> onSectionHidden;

    // ---- What the list's menus and gestures hand on (unset: nothing) ----
    // A deletion planned over several selected meetings; unset, it beeps.
    std::function<void(MeetingsPaneAction, const MeetingBulkPlan&)> onBulkDelete;
    // The transcript files of one meeting.
    std::function<void(const SessionSummary&)> onSaveTranscript;
    std::function<void(const SessionSummary&)> onShowTranscriptFile;
    std::function<void(const SessionSummary&)> onUpdateTranscriptFiles;
    std::function<void(const SessionSummary&)> onCleanUp;
    // Shows the generated title instead of the name the user gave.
    std::function<void(const SessionSummary&)> onUseGeneratedTitle;
    // Summaries: ask for one, drop a requested one, whether one is
    // requested, why none can run on this computer.
    std::function<void(const SessionSummary&)> onSummarize;
    std::function<void(const std::string& sessionID)> onCancelSummary;
    std::function<bool(const std::string& sessionID)> summaryRequested;
    std::function<std::optional<std::string>()> summaryUnavailableReason;
    // Runs (true) or cancels (false) a meeting's final transcript.
    std::function<void(bool run, const SessionSummary&)> onDeepTranscription;
    // Pauses, resumes or stops the recording of a meeting; the recorder's
    // controls as they stand (derived from the pushed state when unset).
    std::function<void(MeetingRecordingCommand, const std::string& sessionID)> onRecordingCommand;
    std::function<MeetingRecordingControls()> recordingControls;
    // Learns correction rules from a phrase corrected in the one-meeting
    // view; unset: nothing is learned.
    LiveMeetingEdits::Learn learnLiveText;
    // The names of the people the user knows, read off the main thread;
    // unset: none.
    std::function<std::vector<std::string>()> knownNames;
    // The renames: the row editor, the meeting screen's sheet, their ends.
    std::unique_ptr<MeetingRenaming> renames;

private:
    struct Link {
        MeetingsPane* pane;
    };

    void buildViews();
    void buildTable();
    bool eventFilter(QObject* watched, QEvent* event) override;
    static Task<void> readAgainLater(std::weak_ptr<Link> link, std::shared_ptr<TaskTimer> timer);
    void show(MeetingCatalogRead::Result result, int read);
    void reloadKeepingSelection();
    void selectionDidChange();

    Request request_;
    std::shared_ptr<Link> link_;
    MeetingsPaneViews views_;
    MeetingTableModel* model_ = nullptr;
    // The table as a plain widget and its viewport, whose width is watched.
    QWidget* tableWidget_ = nullptr;
    QWidget* listViewport_ = nullptr;
    std::vector<SessionSummary> sessions_;
    std::vector<MeetingListRow> rows_;
    MeetingListRows::People people_;
    std::shared_ptr<MeetingPeopleCache> peopleCache_;
    // The catalog's reads, one at a time.
    std::unique_ptr<MeetingListReads> reads_;
    MeetingListState listState_;
    MeetingWorkState work_;
    std::set<std::string> staleFiles_;
    std::optional<MeetingBulkSelection> bulkSelection_;
    std::optional<std::string> pendingSelection_;
    std::optional<std::int64_t> freeBytes_;
    bool onScreen_ = false;
    bool reloading_ = false;
    std::size_t announcedCount_ = 0;
    std::unique_ptr<MeetingNavigation> navigation_;
};

}  // namespace auren
