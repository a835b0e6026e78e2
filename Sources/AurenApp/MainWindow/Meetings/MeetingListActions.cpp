/*
 * Turns clicks, menus and row buttons of the meetings table into calls on the pane. Menus are
 * first built as lists of items from the pane's current state, then turned into menu entries; a
 * chosen entry comes back to `choose` as a command with one meeting's id, or with none for the
 * selection. Since time passes between showing and choosing, a meeting given by id is looked up
 * again before anything is done with it. A click on a title can also start a delayed rename, whose
 * task sits in the pane's list state so that later input can cancel it.
 */
#include "AurenApp/MainWindow/Meetings/MeetingListActions.hpp"

#include <chrono>
#include <system_error>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyleHints>
#include <QUrl>

#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingFolderOpener.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingListRows.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowAccessible.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/MeetingContent/LiveMeetingView.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Base/Environment.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingBulkPlan.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"

namespace auren {

namespace {

using ListCommand = MeetingMenuItem::Command;
using ListPolicy = MeetingActionPolicy::Action;

// The target of one menu item: it runs its closure when the item is chosen
// and lives as long as the item, whose child it is.
class ListMenuChoice final : public QObject {
public:
    ListMenuChoice(QAction* item, std::function<void()> run) : QObject(item), run_(std::move(run)) {
        connect(item, &QAction::triggered, this, [this] {
            if (run_) run_();
        });
    }

private:
    std::function<void()> run_;
};

// Adds the items to a menu; each chosen one calls `choose` with its command.
void listAddItems(QMenu& into, const std::vector<MeetingMenuItem>& items,
                  const std::function<void(ListCommand)>& choose) {
    // Qt menus do not show the tool tips of their entries unless told to; submenus get the same
    // setting through the recursion.
    into.setToolTipsVisible(true);
    for (const MeetingMenuItem& item : items) {
        if (item.command == ListCommand::separator) {
            into.addSeparator();
            continue;
        }
        if (item.command == ListCommand::submenu) {
            // The submenu becomes a child widget of `into`, which `clearContextMenu` relies on to
            // find it. It shares `choose`, so nesting makes no difference to how a command
            // arrives.
            listAddItems(*into.addMenu(QString::fromStdString(item.title)), item.submenu, choose);
            continue;
        }
        QAction* entry = into.addAction(QString::fromStdString(item.title));
        entry->setEnabled(item.enabled);
        if (!item.toolTip.empty()) entry->setToolTip(QString::fromStdString(item.toolTip));
        if (!item.shortcut.empty()) {
            // Shown in the menu and taken while it is open; the list's own
            // key handling answers it otherwise.
            entry->setShortcut(QKeySequence(QString::fromStdString(item.shortcut), QKeySequence::PortableText));
            entry->setShortcutContext(Qt::WidgetShortcut);
        }
        // The command is copied into the closure because the list of items may be gone by the time
        // the entry is chosen.
        new ListMenuChoice(entry, [choose, command = item.command] { choose(command); });
    }
}

// Chooses for the list while it lives, for the meeting given or the selection.
std::function<void(ListCommand)> listChooser(MeetingListActions* actions, std::optional<std::string> sessionID) {
    // A menu can outlast the actions object; the pointer then reads null and the choice does
    // nothing.
    return [self = QPointer<MeetingListActions>(actions), sessionID = std::move(sessionID)](ListCommand command) {
        if (self) self->choose(command, sessionID);
    };
}

bool listIsRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    // The link itself is examined, not its target, so a symbolic link does not count as a regular
    // file. The error code overload keeps a missing or unreadable path from throwing; it simply
    // answers no.
    const auto status = std::filesystem::symlink_status(path, error);
    return !error && status.type() == std::filesystem::file_type::regular;
}

std::filesystem::path listExport(const SessionSummary& meeting) {
    return meeting.directory / "exports" / "transcript.md";
}

std::set<int> listSelectedRows(const KeyTableView& table) {
    std::set<int> rows;
    // `selectedRows` reports a row only when all its columns are selected, which is why
    // `listSelectRows` selects from the first column to the last.
    for (const QModelIndex& index : table.selectionModel()->selectedRows()) rows.insert(index.row());
    return rows;
}

void listSelectRows(KeyTableView& table, const std::set<int>& rows) {
    QItemSelection chosen;
    QAbstractItemModel& model = *table.model();
    for (const int row : rows) chosen.select(model.index(row, 0), model.index(row, model.columnCount() - 1));
    // The ranges are gathered first and applied in one step, so the selection never passes through
    // an empty or partial state. An empty set of rows clears the selection.
    table.selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
}

// The delayed click-to-rename: after the double-click interval, the meeting
// is renamed when nothing changed meanwhile.
Task<void> listRenameLater(QPointer<MeetingsPane> pane, std::string sessionID, std::shared_ptr<TaskTimer> timer,
                           std::chrono::milliseconds interval) {
    auto sleeping = sleepFor(std::move(timer), interval);
    const bool slept = co_await std::move(sleeping);
    // The stop request is checked besides the sleep's result, as a cancellation may come after the
    // sleep has ended but before this coroutine goes on.
    const bool cancelled = (co_await currentToken()).stop_requested();
    if (!slept || cancelled || !pane) co_return;
    MeetingsPane& list = *pane;
    // From here on the conditions of the click are tested again, because the wait gave the user
    // time to open a meeting, switch windows, move the focus or select something else. Any such
    // change drops the rename silently.
    if (list.navigation().live() != nullptr) co_return;
    if (!list.window()->isActiveWindow() || QApplication::focusWidget() != list.views().table) co_return;
    const auto selected = list.selectedSession();
    if (!selected || selected->id != sessionID) co_return;
    // Takes the meeting from the current list and not from the time of the click, so its
    // permissions and the data handed to `onBeginRename` are up to date.
    std::optional<SessionSummary> fresh;
    for (const auto& meeting : list.sessions()) {
        if (meeting.id == sessionID) fresh = meeting;
    }
    if (!fresh || !list.enabledActions(fresh).contains(ListPolicy::rename)) co_return;
    // The task gives up its place in the list state before the rename starts, so it no longer
    // counts as pending while the callback runs.
    list.listState().pendingRename.reset();
    if (list.onBeginRename) list.onBeginRename(*fresh);
}

}  // namespace

MeetingListActions::MeetingListActions(MeetingsPane& pane) : pane_(pane) {
    openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    // The opener lives inside the closure and needs no owner of its own. Its `open` is const, as a
    // lambda that is not mutable requires.
    openFolder = [opener = MeetingFolderOpener({.main = pane_.request().main,
                                                .timer = pane_.request().timer,
                                                .environment = processEnvironment()})](
                     const std::filesystem::path& folder, std::function<void()> failed) {
        opener.open(folder, std::move(failed));
    };
    MeetingListState& state = pane_.listState();
    // A clipboard that is already set is kept; the application's own is just the default.
    if (state.pasteboard == nullptr) state.pasteboard = QGuiApplication::clipboard();

    KeyTableView& table = *pane_.views().table;
    // Mouse events of a scrolling table go to its viewport, so a filter on the table itself would
    // miss them.
    table.viewport()->installEventFilter(this);
    QObject::connect(&table, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { rowClicked(index); });
    table.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&table, &QWidget::customContextMenuRequested, this,
                     [this](const QPoint& point) { contextMenuRequested(point); });
    contextMenu_ = new QMenu(&table);
    contextMenu_->setToolTipsVisible(true);
    // The menu object is permanent but its entries are rebuilt at each showing, so they reflect
    // the state of that moment.
    QObject::connect(contextMenu_, &QMenu::aboutToShow, this, [this] { fillContextMenu(); });

    const QPointer<MeetingListActions> self(this);
    pane_.views().selectionActions->makeMenu = [self]() -> std::unique_ptr<QMenu> {
        if (!self) return nullptr;
        // Asked for before the selection is read, because building the items can change the
        // selection.
        const auto items = self->selectionItems();
        if (!items) return nullptr;
        // One selected meeting's items act on it, several meetings' on the
        // selection.
        const auto selected = self->pane_.selectedSessions();
        return self->makeMenu(*items, selected.size() == 1 ? std::optional<std::string>(selected.front().id)
                                                           : std::nullopt);
    };
    // A menu maker that is already in place is respected.
    if (!pane_.navigation().makeMenu) {
        pane_.navigation().makeMenu = [self](const std::string& sessionID) -> std::unique_ptr<QMenu> {
            if (!self) return nullptr;
            const auto items = self->advancedItems(sessionID);
            if (!items) return nullptr;
            return self->makeMenu(*items, sessionID);
        };
    }
    MeetingRowAccessible::install();
    pane_.onRowAction = [self](MeetingRowActionsView::Kind kind, const std::string& sessionID) {
        if (self) self->rowAction(kind, sessionID);
    };
}

MeetingListActions::~MeetingListActions() = default;

// ---- Menus as data ----

std::vector<MeetingMenuItem> MeetingListActions::meetingItems(const SessionSummary& meeting) const {
    // Gathers what the menu depends on from three sources: the stored meeting, the pane's work
    // state and the optional callbacks. The choice of items is left to `MeetingMenuContents`, so
    // this method changes nothing.
    const MeetingWorkState& work = pane_.work();
    MeetingMenuFacts facts{.meeting = meeting, .actions = pane_.enabledActions(meeting)};
    // Looked up on the disk at each call, so an export that appeared or vanished since the last
    // menu is noticed.
    facts.hasExport = listIsRegularFile(listExport(meeting));
    // Either sign is enough: the work state names the meeting as live, or its own state says it is
    // recording.
    facts.isLive = work.liveSessionID() == meeting.id || meeting.state == SessionState::recording;
    facts.inUse = work.running.contains(meeting.id);
    facts.staleFiles = pane_.staleFiles().contains(meeting.id);
    facts.canSummarize = static_cast<bool>(pane_.onSummarize);
    // An unbound callback means no known obstacle, the same as a callback that returns none.
    facts.summaryUnavailable = pane_.summaryUnavailableReason ? pane_.summaryUnavailableReason() : std::nullopt;
    facts.summarizing = work.summarizing == meeting.id;
    facts.summaryRequested = pane_.summaryRequested && pane_.summaryRequested(meeting.id);
    // Waiting and already running count alike here.
    facts.finalQueued = work.deepStates.contains(meeting.id) || work.deepRunning == meeting.id;
    facts.finalQueuedAutomatically = work.deepQueuedAutomatically.contains(meeting.id);
    if (facts.isLive && pane_.onRecordingCommand) {
        // Without a callback for the controls they are derived from the work state's meeting
        // state.
        const MeetingRecordingControls controls = pane_.recordingControls
                                                      ? pane_.recordingControls()
                                                      : MeetingRecordingControls::of(work.meetingState, false, false);
        // The controls describe one meeting. They are passed on only if that is this one and it
        // can be stopped; otherwise `facts.recording` stays unset.
        if (controls.sessionID == meeting.id && controls.stop) facts.recording = controls;
    }
    return MeetingMenuContents::meeting(facts);
}

std::vector<MeetingMenuItem> MeetingListActions::bulkItems() const {
    const auto selected = pane_.selectedSessions();
    std::vector<std::set<ListPolicy>> each;
    // One set of allowed actions per selected meeting; `bulkActions` derives from them what the
    // shared menu offers.
    for (const auto& meeting : selected) each.push_back(pane_.enabledActions(meeting));
    return MeetingMenuContents::bulk(selected.size(), MeetingMenuContents::bulkActions(each));
}

// Finds the rows a menu opened on `row` applies to, selects them if they differ from the
// selection, and returns their items. Callers depend on that side effect: `fillContextMenu` and
// the selection menu read the pane's selection afterwards to learn which meeting the commands are
// for.
std::vector<MeetingMenuItem> MeetingListActions::contextItems(int row) {
    KeyTableView& table = *pane_.views().table;
    const MeetingSelection::Rows rows = MeetingListRows::ids(pane_.rows());
    const std::set<int> selected = listSelectedRows(table);
    const std::set<int> targets = MeetingSelection::menuTargets(row, selected, rows);
    if (targets.empty()) return {};
    // Must come before `bulkItems`, which works from the pane's selection and not from `targets`.
    // An unchanged selection is not set again, which spares needless change signals.
    if (targets != selected) listSelectRows(table, targets);
    if (targets.size() == 1) {
        // A single row without a meeting gives an empty list.
        if (const auto meeting = pane_.session(*targets.begin())) return meetingItems(*meeting);
        return {};
    }
    return bulkItems();
}

std::optional<std::vector<MeetingMenuItem>> MeetingListActions::selectionItems() {
    KeyTableView& table = *pane_.views().table;
    const std::set<int> selected = listSelectedRows(table);
    // The menu hangs on the current row if that is selected, else on the lowest selected row in
    // the table, the last of the ordered set. With rows 2, 5 and 7 selected and row 4 current, it
    // is 7. Without a selection it stays -1.
    int row = -1;
    const QModelIndex current = table.currentIndex();
    if (current.isValid() && selected.contains(current.row())) {
        row = current.row();
    } else if (!selected.empty()) {
        row = *selected.rbegin();
    }
    return MeetingMenuContents::selection(contextItems(row));
}

std::optional<std::vector<MeetingMenuItem>> MeetingListActions::advancedItems(const std::string& sessionID) const {
    const LiveMeetingView* shown = pane_.navigation().live();
    // These items exist only for the meeting that is open in the detail view; for another id, or
    // with none open, there is no menu.
    if (shown == nullptr || shown->sessionID() != sessionID) return std::nullopt;
    for (const auto& meeting : pane_.sessions()) {
        if (meeting.id == sessionID) return MeetingMenuContents::advanced(meetingItems(meeting));
    }
    return std::nullopt;
}

// ---- Menus as shown ----

void MeetingListActions::contextMenuRequested(const QPoint& point) {
    cancelPendingRename();
    KeyTableView& table = *pane_.views().table;
    // Remembered for `fillContextMenu`, which runs from the menu's `aboutToShow` signal and is not
    // told the position. A point below the last row gives -1.
    clickedRow_ = table.rowAt(point.y());
    const MeetingSelection::Rows rows = MeetingListRows::ids(pane_.rows());
    // Tested before the popup, so that a click with no target shows no empty menu. The selection
    // is not touched yet; that happens while the menu is filled.
    if (MeetingSelection::menuTargets(clickedRow_, listSelectedRows(table), rows).empty()) {
        clearContextMenu();
        return;
    }
    contextMenu_->popup(table.viewport()->mapToGlobal(point));
}

void MeetingListActions::clearContextMenu() {
    // Clearing a menu removes its entries but not its submenus, which are child widgets and would
    // pile up with each showing. They are deleted later, from the event loop, as one of their
    // signals may still be running.
    for (QMenu* sub : contextMenu_->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) sub->deleteLater();
    contextMenu_->clear();
}

void MeetingListActions::fillContextMenu() {
    clearContextMenu();
    const auto items = contextItems(clickedRow_);
    if (items.empty()) return;
    // Read after `contextItems`, which may just have moved the selection to the clicked row. With
    // one meeting the commands carry its id; with several they carry none and act on the
    // selection.
    const auto targets = pane_.selectedSessions();
    const std::optional<std::string> id =
        targets.size() == 1 ? std::optional<std::string>(targets.front().id) : std::nullopt;
    listAddItems(*contextMenu_, items, listChooser(this, id));
}

std::unique_ptr<QMenu> MeetingListActions::makeMenu(const std::vector<MeetingMenuItem>& items,
                                                    const std::optional<std::string>& sessionID) {
    // Has no parent widget; whoever receives the pointer owns the menu.
    auto menu = std::make_unique<QMenu>();
    listAddItems(*menu, items, listChooser(this, sessionID));
    return menu;
}

// Looks a meeting up by id in the pane's current list and, if a policy is given, checks that the
// action is still allowed. A vanished meeting returns none without a sound; a refused action beeps
// and refreshes the buttons, since what was on offer was out of date.
std::optional<SessionSummary> MeetingListActions::target(const std::string& sessionID,
                                                         std::optional<ListPolicy> policy) {
    std::optional<SessionSummary> found;
    for (const auto& meeting : pane_.sessions()) {
        if (meeting.id == sessionID) found = meeting;
    }
    // Without a policy, being in the list is enough.
    if (!found || !policy) return found;
    if (pane_.enabledActions(found).contains(*policy)) return found;
    if (pane_.beep) pane_.beep();
    pane_.updateButtons();
    return std::nullopt;
}

// Carries out a menu command. The helpers below cover the recurring shapes: `single` for the
// pane's own actions, `hand` for callbacks that receive a meeting, and `record` for recording
// control. Commands that are handled with an id alone do nothing when none is given.
void MeetingListActions::choose(Command command, const std::optional<std::string>& sessionID) {
    using Kind = MeetingRowActionsView::Kind;
    const auto perform = [this](MeetingsPaneAction action, const SessionSummary& meeting) {
        if (pane_.request().perform) pane_.request().perform(action, meeting);
        pane_.updateButtons();
    };
    // Without an id the pane's `act` takes over for the selection, one meeting or several; with an
    // id the selection plays no part.
    const auto single = [&](MeetingsPaneAction action, ListPolicy policy) {
        if (!sessionID) {
            pane_.act(action, policy);
        } else if (const auto meeting = target(*sessionID, policy)) {
            perform(action, *meeting);
        }
    };
    // The callback may be unbound, which counts as nothing to do. Without an id the meeting comes
    // from the selection, and that needs a policy to ask for; with neither id nor policy the
    // command is dropped.
    const auto hand = [&](std::optional<ListPolicy> policy, const std::function<void(const SessionSummary&)>& to) {
        if (!sessionID) {
            if (policy) {
                if (const auto meeting = pane_.selection(*policy); meeting && to) to(*meeting);
            }
            return;
        }
        if (const auto meeting = target(*sessionID, policy); meeting && to) to(*meeting);
    };
    const auto record = [&](MeetingRecordingCommand recording) {
        if (sessionID && pane_.onRecordingCommand) pane_.onRecordingCommand(recording, *sessionID);
    };
    switch (command) {
        case ListCommand::separator:
        case ListCommand::submenu:
            return;
        case ListCommand::open:
            if (sessionID) {
                rowAction(Kind::open, *sessionID);
            } else {
                pane_.openSelection();
            }
            return;
        case ListCommand::deleteMeeting:
            return single(MeetingsPaneAction::deleteMeeting, ListPolicy::deleteMeeting);
        case ListCommand::deleteAudio:
            return single(MeetingsPaneAction::deleteAudio, ListPolicy::deleteAudio);
        case ListCommand::recover:
            return single(MeetingsPaneAction::recover, ListPolicy::recover);
        case ListCommand::labelSpeakers:
            return single(MeetingsPaneAction::labelSpeakers, ListPolicy::labelSpeakers);
        case ListCommand::viewTranscript:
            if (sessionID) rowAction(Kind::view, *sessionID);
            return;
        case ListCommand::copyPath:
            if (sessionID) rowAction(Kind::copyPath, *sessionID);
            return;
        case ListCommand::showInFileManager:
            if (!sessionID) return showInFileManager();
            if (const auto meeting = target(*sessionID, ListPolicy::showInFinder)) reveal({meeting->directory});
            return;
        case ListCommand::showTranscriptFile:
            return hand(ListPolicy::openTranscript, pane_.onShowTranscriptFile);
        case ListCommand::saveTranscript:
            return hand(ListPolicy::saveTranscript, pane_.onSaveTranscript);
        case ListCommand::cleanUp:
            return hand(ListPolicy::cleanUp, pane_.onCleanUp);
        case ListCommand::rename:
            return hand(ListPolicy::rename, pane_.onBeginRename);
        case ListCommand::useGeneratedTitle:
            // No policy is checked for this command or the other ones that pass none; the meeting
            // just has to be in the list still.
            return hand(std::nullopt, pane_.onUseGeneratedTitle);
        case ListCommand::updateTranscriptFiles:
            return hand(std::nullopt, pane_.onUpdateTranscriptFiles);
        case ListCommand::summarize:
            return hand(std::nullopt, pane_.onSummarize);
        case ListCommand::cancelSummary:
            if (sessionID && pane_.onCancelSummary) pane_.onCancelSummary(*sessionID);
            return;
        case ListCommand::runFinalTranscript:
        case ListCommand::cancelFinalTranscript: {
            // Both commands share one callback, told apart by this flag.
            const bool run = command == ListCommand::runFinalTranscript;
            return hand(std::nullopt, [this, run](const SessionSummary& meeting) {
                if (pane_.onDeepTranscription) pane_.onDeepTranscription(run, meeting);
            });
        }
        case ListCommand::pauseRecording:
            return record(MeetingRecordingCommand::pause);
        case ListCommand::resumeRecording:
            return record(MeetingRecordingCommand::resume);
        case ListCommand::stopRecording:
            return record(MeetingRecordingCommand::stop);
    }
}

// ---- Actions ----

bool MeetingListActions::eventFilter(QObject* watched, QEvent* event) {
    // Only takes notes on the viewport's mouse events; they go on to the table as usual.
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // Any further click drops a rename that waits.
            doubleClick_ = false;
            cancelPendingRename();
            break;
        case QEvent::MouseButtonDblClick:
            // Qt sends press, release, double-click, release. The flag set here is therefore still
            // up when the second release makes the table report a click, and `rowClicked` ignores
            // that one. The next plain press takes it down.
            doubleClick_ = true;
            cancelPendingRename();
            break;
        case QEvent::MouseButtonRelease:
            if (auto* widget = qobject_cast<QWidget*>(watched)) {
                // Stored in window coordinates, whichever widget the event came from, for the test
                // against the title text in `rowClicked`.
                lastRelease_ = widget->mapTo(widget->window(), static_cast<QMouseEvent*>(event)->position().toPoint());
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void MeetingListActions::cancelPendingRename() {
    MeetingListState& state = pane_.listState();
    // May be called at any time: with no task waiting it does nothing, and the reset keeps a
    // cancelled one from being cancelled again.
    if (state.pendingRename) state.pendingRename->cancel();
    state.pendingRename.reset();
}

// Decides whether a click should lead to a rename. It must be a plain click on the title text of
// the candidate meeting, which must be the sole selected row. The rename itself waits in
// `listRenameLater`.
void MeetingListActions::rowClicked(const QModelIndex& index) {
    cancelPendingRename();
    MeetingListState& state = pane_.listState();
    // Taken out of the state before any test, so a candidate serves for one click and a failed
    // attempt leaves none behind.
    const std::optional<std::string> candidate = std::exchange(state.renameCandidate, std::nullopt);
    if (doubleClick_ || !index.isValid()) return;
    const MeetingGridColumn name{MeetingGridColumn::name};
    if (index.column() != name.index()) return;
    const auto meeting = pane_.session(index.row());
    if (!meeting || !candidate || meeting->id != *candidate) return;
    KeyTableView& table = *pane_.views().table;
    if (listSelectedRows(table).size() != 1) return;
    const auto* row = dynamic_cast<const MeetingRowView*>(table.indexWidget(index));
    // The name cell is wider than its text, and a click beside the title must not rename.
    if (row == nullptr || !row->titleTextContains(lastRelease_)) return;
    // The wait gives a double-click time to show itself. With an interval of 400 ms, a second
    // press after 250 ms reaches `eventFilter` first and cancels the task; without one the rename
    // starts after 400 ms.
    const auto interval = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    state.pendingRename =
        launch(pane_.request().main, listRenameLater(QPointer<MeetingsPane>(&pane_), meeting->id, pane_.request().timer,
                                                     interval));
}

void MeetingListActions::rowAction(MeetingRowActionsView::Kind kind, const std::string& sessionID) {
    using Kind = MeetingRowActionsView::Kind;
    cancelPendingRename();
    // No policy here: the cases that need one check it themselves, and a meeting that left the
    // list ends the action quietly.
    const auto meeting = target(sessionID, std::nullopt);
    if (!meeting) return;
    switch (kind) {
        case Kind::open:
            // Selects the row before opening, so the list matches the opened meeting. A meeting
            // without a row is opened all the same.
            if (const auto row = pane_.rowIndex(sessionID)) listSelectRows(*pane_.views().table, {*row});
            if (pane_.onOpen) pane_.onOpen(*meeting);
            return;
        case Kind::view:
            // The export may be missing although the button was shown, so the file is checked at
            // the moment of use.
            if (listIsRegularFile(listExport(*meeting))) {
                if (openURL) openURL(QUrl::fromLocalFile(QString::fromStdString(listExport(*meeting).string())));
            } else if (pane_.beep) {
                pane_.beep();
            }
            return;
        case Kind::copyPath:
            if (QClipboard* clipboard = pane_.listState().pasteboard) {
                // Names the regular clipboard mode, which leaves the mouse selection of X11 as it
                // is.
                clipboard->clear(QClipboard::Clipboard);
                clipboard->setText(QString::fromStdString(meeting->directory.string()), QClipboard::Clipboard);
            }
            return;
        case Kind::deleteAudio:
        case Kind::deleteMeeting: {
            const bool audio = kind == Kind::deleteAudio;
            // Asked again at the click, because the row may have been drawn before the meeting's
            // state changed.
            if (pane_.enabledActions(meeting).contains(audio ? ListPolicy::deleteAudio : ListPolicy::deleteMeeting)) {
                if (pane_.request().perform) {
                    pane_.request().perform(audio ? MeetingsPaneAction::deleteAudio : MeetingsPaneAction::deleteMeeting,
                                            *meeting);
                }
                pane_.updateButtons();
            } else if (pane_.beep) {
                pane_.beep();
            }
            return;
        }
    }
}

void MeetingListActions::actOnSeveral(MeetingsPaneAction action, MeetingActionPolicy::Action policy) {
    // These two work on one meeting at a time and have no bulk form.
    if (action == MeetingsPaneAction::recover || action == MeetingsPaneAction::labelSpeakers) {
        if (pane_.beep) pane_.beep();
        return;
    }
    // Everything that passes the check above and is not `deleteAudio` is planned as
    // `deleteMeeting`, so a new action without a bulk form has to be turned away there. The plan
    // gets two tests per meeting: whether the policy allows the action, and whether work is
    // running on it.
    const MeetingBulkPlan plan(
        action == MeetingsPaneAction::deleteAudio ? MeetingBulkAction::deleteAudio : MeetingBulkAction::deleteMeeting,
        pane_.selectedSessions(),
        [this, policy](const SessionSummary& meeting) { return pane_.enabledActions(meeting).contains(policy); },
        [this](const SessionSummary& meeting) { return pane_.work().running.contains(meeting.id); });
    // With nothing left to delete the user is told why, if the plan has a reason, and
    // `onBulkDelete` is not called.
    if (plan.targets.empty()) {
        if (pane_.beep) pane_.beep();
        showSheet(plan.nothingTitle(), plan.skipText().value_or(std::string()));
        pane_.updateButtons();
        return;
    }
    if (!pane_.onBulkDelete) {
        if (pane_.beep) pane_.beep();
        return;
    }
    pane_.onBulkDelete(action, plan);
    pane_.updateButtons();
}

void MeetingListActions::showInFileManager() {
    const auto selected = pane_.selectedSessions();
    if (selected.size() >= 2) {
        std::vector<std::filesystem::path> folders;
        for (const auto& meeting : selected) folders.push_back(meeting.directory);
        // Passed as one list, so the file manager gets a single request and a failure gives a
        // single message.
        reveal(folders);
        return;
    }
    if (const auto meeting = pane_.selection(ListPolicy::showInFinder)) reveal({meeting->directory});
}

void MeetingListActions::reveal(const std::vector<std::filesystem::path>& folders) {
    const QPointer<MeetingListActions> self(this);
    // The reveal object is a temporary that ends with this statement; its `show` keeps copies of
    // what a later reply needs.
    MeetingFolderReveal({.busAddress = fileManagerBus,
                         .openFolder = openFolder,
                         .onFailed =
                             [self](const std::vector<std::filesystem::path>& shown) {
                                 // The failure may be reported seconds later, when this object
                                 // could be gone.
                                 if (self) {
                                     self->showSheet(MeetingFolderReveal::failureTitle,
                                                     MeetingFolderReveal::failureText(shown));
                                 }
                             }})
        .show(folders);
}

void MeetingListActions::showSheet(const std::string& title, const std::string& text) {
    auto* box = new QMessageBox(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(title),
                                QMessageBox::Ok, pane_.window());
    box->setInformativeText(QString::fromStdString(text));
    // `open` returns at once and no one keeps the pointer, so the box has to delete itself when
    // closed. It blocks just the pane's window meanwhile.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

}  // namespace auren
