/*
 * Shows the meetings in a searchable table and turns keys, clicks and buttons into calls on the
 * owner's closures. Reads go through `reads_`, whose `ended` closure passes the result to `show`;
 * the owner's updates are stored in `work_` and then shown by `reloadKeepingSelection` and
 * `updateButtons`. Table row numbers index `rows_`, so the two must stay in step. Closures given
 * to child objects reach the pane through the shared `link_`, whose pointer the destructor clears.
 * Opening a meeting, focus and window events go to `navigation_`.
 */
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleEvent>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellDelegate.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingListActions.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowActions.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowContent.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowHover.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingStartAvailability.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingStateChange.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingStateTexts.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingStatusLine.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "AurenCore/Base/Log.hpp"
#include "AurenCore/Concurrency/TaskAwaiting.hpp"
#include "AurenCore/Dictation/HistoryDay.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "AurenMeeting/Finishing/Exports/SessionExports.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingListFormat.hpp"
#include "AurenMeeting/Finishing/Summary/MeetingPeopleCache.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingOpenPolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"

namespace auren {

namespace {

QString paneText(const std::string& text) { return QString::fromStdString(text); }

void postAlert(QLabel* announcer, const std::string& text) {
    // The name is set before the event is sent, because a screen reader answering the alert reads
    // the label's name at that moment.
    announcer->setAccessibleName(paneText(text));
    QAccessibleEvent event(announcer, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

// Whether the list may start a recording now, and why not.
MeetingStartAvailability paneStartAvailability(const MeetingListState& state, const MeetingWorkState& work,
                                               const std::vector<SessionSummary>& sessions) {
    // Without an `onStartRecording` closure the rule is told that starting is impossible, so the
    // button's state and both places that start a recording share one answer.
    return MeetingStartAvailability::of(
        {.canStart = static_cast<bool>(state.onStartRecording), .meetingState = work.meetingState, .sessions = sessions});
}

}  // namespace

MeetingsPane::MeetingsPane(Request request, QWidget* parent)
    : QWidget(parent),
      request_(std::move(request)),
      link_(std::make_shared<Link>(Link{this})),
      peopleCache_(std::make_shared<MeetingPeopleCache>(request_.env.get())),
      reads_(std::make_unique<MeetingListReads>(MeetingListReads::Request{
          .main = request_.main,
          .catalog = request_.catalog,
          .defaults = request_.defaults,
          .inputs =
              [this] {
                  // The request is built when the closure runs, not when the reader is made. It
                  // therefore picks up `listState_.filesCache`, which the constructor sets only
                  // further down, and the operations running at that time.
                  MeetingCatalogRead::Request read;
                  read.root = request_.root;
                  read.catalogCache = listState_.catalogCache;
                  read.peopleCache = peopleCache_;
                  read.filesCache = listState_.filesCache;
                  for (const auto& [id, operation] : work_.running) read.running.insert(id);
                  return read;
              },
          .running = [this](const std::string& sessionID) { return work_.running.contains(sessionID); },
          .ended =
              [this](MeetingCatalogRead::Result result, int read) {
                  // These fields are copied out before `result` is moved into `show`; afterwards
                  // it may no longer hold them.
                  staleFiles_ = result.staleFiles;
                  work_.progress = result.progress;
                  show(std::move(result), read);
                  readAgainWhileWorking();
              }})),
      navigation_(std::make_unique<MeetingNavigation>(*this)) {
    // The views come first: the `announce` closure below copies the announcer's pointer, and
    // `updateButtons` at the end needs the widgets, the model and the selection model.
    buildViews();
    renames = std::make_unique<MeetingRenaming>(*this);
    onBeginRename = [this](const SessionSummary& meeting) { renames->beginRename(meeting); };
    announce = [announcer = views_.announcer](const std::string& text) { postAlert(announcer, text); };
    beep = [] { QApplication::beep(); };
    onOpen = [this](const SessionSummary& meeting) { navigation_->showLive(meeting.id, meeting.directory); };
    listState_.filesCache = std::make_shared<TranscriptFilesCache>(request_.env);
    listState_.actions = std::make_shared<MeetingListActions>(*this);
    updateButtons();
}

MeetingsPane::~MeetingsPane() {
    // The viewport is a child widget and is deleted only by the base class, after the pane's own
    // members are gone. Its events must not reach `eventFilter` during that time.
    listViewport_->removeEventFilter(this);
    // The pointer is cleared before the link is dropped, since a closure that has locked the link
    // keeps it alive past this point and must find no pane behind it.
    link_->pane = nullptr;
    link_.reset();
    if (listState_.readAgain) listState_.readAgain->cancel();
}

void MeetingsPane::buildViews() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    views_.content = new QStackedWidget(this);
    root->addWidget(views_.content);
    views_.listView = new QWidget(views_.content);
    views_.content->addWidget(views_.listView);

    views_.search = new QLineEdit(views_.listView);
    views_.search->setPlaceholderText(QStringLiteral("Search titles, summaries and people"));
    views_.search->setClearButtonEnabled(true);
    views_.search->setAccessibleName(QStringLiteral("Search meetings"));
    QObject::connect(views_.search, &QLineEdit::textChanged, this, [this] {
        // `shownSessions` reads the search text afresh, so rebuilding the rows applies the filter
        // at each keystroke. The buttons follow, because the filter can take selected meetings out
        // of the list.
        reloadKeepingSelection();
        updateButtons();
    });

    // The table is made before the empty view. Siblings created later lie on top, and the two
    // share one grid cell below.
    buildTable();

    views_.emptyView = new SectionEmptyView(views_.listView);
    views_.emptyView->hide();
    // A signal connection with `this` as its context ends with the pane, but a stored closure does
    // not. It therefore holds the link weakly and checks it at each call.
    views_.emptyView->onAction = [link = std::weak_ptr<Link>(link_)] {
        const auto alive = link.lock();
        if (!alive || alive->pane == nullptr) return;
        MeetingsPane& pane = *alive->pane;
        // Asked again at the press, as the state may have changed since the view was last drawn.
        if (pane.canStartRecording()) pane.listState_.onStartRecording();
    };

    views_.startButton = new QPushButton(paneText(startTitle), views_.listView);
    // The accent marks the button only while it can be pressed: disabled, it
    // is drawn as any disabled button.
    QPalette accent = views_.startButton->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        accent.setColor(group, QPalette::Button, accent.color(group, QPalette::Highlight));
        accent.setColor(group, QPalette::ButtonText, accent.color(group, QPalette::HighlightedText));
    }
    views_.startButton->setPalette(accent);
    views_.startButton->setAutoDefault(false);
    views_.startButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    QObject::connect(views_.startButton, &QPushButton::clicked, this, [this] {
        if (canStartRecording()) listState_.onStartRecording();
    });

    views_.selectionActions = new MeetingActionsButton(views_.listView);
    views_.selectionActions->setToolTip(QStringLiteral("Actions for the selected meetings"));
    views_.selectionActions->setAccessibleName(QStringLiteral("Actions for the selected meetings"));
    views_.selectionActions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    views_.statusLabel = new QLabel(views_.listView);
    views_.footer = new QLabel(views_.listView);
    for (QLabel* label : {views_.statusLabel, views_.footer}) {
        label->setForegroundRole(QPalette::PlaceholderText);
        QFont font = label->font();
        // Scales the platform's own size instead of fixing one: 13 points become 12, and 26 become
        // 24.
        font.setPointSizeF(font.pointSizeF() * 12.0 / 13.0);
        label->setFont(font);
    }
    // The status line is cut rather than widen the list.
    views_.statusLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    views_.announcer = new QLabel(views_.listView);
    views_.announcer->hide();

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(views_.search, 1);
    header->addWidget(views_.startButton);
    header->addWidget(views_.selectionActions);

    auto* listArea = new QGridLayout;
    listArea->addWidget(views_.table, 0, 0);
    listArea->addWidget(views_.emptyView, 0, 0, Qt::AlignCenter);
    views_.table->setMinimumHeight(minimumListHeight);

    auto* column = new QVBoxLayout(views_.listView);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    column->addLayout(header);
    column->addSpacing(-2);
    column->addLayout(listArea, 1);
    column->addWidget(views_.statusLabel);
    column->addWidget(views_.footer);
}

void MeetingsPane::buildTable() {
    views_.table = new KeyTableView(views_.listView);
    KeyTableView& table = *views_.table;
    // The table is the model's parent and deletes it; `model_` only points to it.
    model_ = new MeetingTableModel(&table);
    table.setModel(model_);
    auto* delegate = new MeetingCellDelegate(table);
    delegate->onRowAction = [link = std::weak_ptr<Link>(link_)](MeetingRowActionsView::Kind kind, const std::string& id) {
        const auto alive = link.lock();
        if (alive && alive->pane != nullptr && alive->pane->onRowAction) alive->pane->onRowAction(kind, id);
    };
    table.setItemDelegate(delegate);
    table.setSelectionMode(QAbstractItemView::ExtendedSelection);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.setShowGrid(false);
    table.setWordWrap(false);
    table.setSortingEnabled(false);
    table.verticalHeader()->hide();
    QHeaderView& header = *table.horizontalHeader();
    header.setSectionsMovable(false);
    header.setSectionsClickable(false);
    // The header has a single minimum for all its sections, so the When column's own limit is kept
    // by the resize handler below.
    header.setMinimumSectionSize(minimumDescriptionWidth);
    header.setSectionResizeMode(MeetingGridColumn{MeetingGridColumn::name}.index(), QHeaderView::Stretch);
    header.setSectionResizeMode(MeetingGridColumn{MeetingGridColumn::when}.index(), QHeaderView::Interactive);
    header.setSectionResizeMode(MeetingGridColumn{MeetingGridColumn::description}.index(), QHeaderView::Stretch);
    header.setSectionResizeMode(MeetingGridColumn{MeetingGridColumn::actions}.index(), QHeaderView::Fixed);
    table.setColumnWidth(MeetingGridColumn{MeetingGridColumn::when}.index(), 100);
    table.setColumnWidth(MeetingGridColumn{MeetingGridColumn::actions}.index(), actionsWidth);
    // However the user drags the When column, it keeps its 80 pixels and
    // leaves the name its 110 (the name and the description share the rest
    // equally).
    QObject::connect(&header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int when = MeetingGridColumn{MeetingGridColumn::when}.index();
        if (section != when || size <= 0 || views_.table->isColumnHidden(when)) return;
        // The name width counts twice because the description gets as much as the name. With a
        // viewport of 600, an actions width of, say, 120 and minimums of 80 and 110, the widest is
        // 600 - 120 - 220 = 260, so a drag to 300 ends at 260 and one to 50 at 80. In a viewport
        // of 400 the rest would be 60, and the outer `max` raises it to 80 so that `clamp` gets a
        // valid range.
        const int widest =
            std::max(minimumWhenWidth, views_.table->viewport()->width() - actionsWidth - 2 * minimumNameWidth);
        const int kept = std::clamp(size, minimumWhenWidth, widest);
        // Setting the width emits `sectionResized` again; that second call finds `kept` equal to
        // `size` and stops.
        if (kept != size) views_.table->setColumnWidth(when, kept);
    });
    table.setAccessibleName(QStringLiteral("Meetings"));
    table.setAccessibleDescription(
        QStringLiteral("Shift-click selects a range of meetings, Ctrl-click adds or removes one."));
    QObject::connect(table.selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Selection changes made while `reloading_` is set are passed over, so they neither
        // announce a count nor refresh the buttons. Code that reloads the rows has to update the
        // buttons itself where they depend on the change.
        if (!reloading_) selectionDidChange();
    });
    QObject::connect(&table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        // A rename still waiting to start is cancelled first, so that a double click opens the
        // meeting without also opening its name editor.
        if (listState_.pendingRename) {
            listState_.pendingRename->cancel();
            listState_.pendingRename.reset();
        }
        // A group heading has no session, so double-clicking one does nothing.
        if (session(index.row())) openSelection();
    });
    views_.rowHover = new MeetingRowHover(table, MeetingGridColumn{MeetingGridColumn::actions}.index());
    // The table's keys and mouse-down.
    const std::weak_ptr<Link> link = link_;
    // Wraps a handler so that it runs only while the pane exists. The locked link is held for the
    // whole call, and the handler gets the pane as an argument instead of capturing it.
    const auto onPane = [link](auto work) {
        return [link, work] {
            const auto alive = link.lock();
            if (alive && alive->pane != nullptr) work(*alive->pane);
        };
    };
    views_.table->onMouseDown = onPane([](MeetingsPane& pane) {
        // Notes which meeting was the single selected one at mouse-down. With none or several
        // selected the candidate is emptied, so no earlier one lingers.
        const auto selected = pane.selectedSession();
        pane.listState_.renameCandidate = selected ? std::optional<std::string>(selected->id) : std::nullopt;
    });
    views_.table->onReturn = onPane([](MeetingsPane& pane) { pane.openSelection(); });
    views_.table->onDelete = onPane([](MeetingsPane& pane) {
        // `act` handles one meeting and several alike, so the key needs no check of the selection
        // here.
        pane.act(MeetingsPaneAction::deleteMeeting, MeetingActionPolicy::Action::deleteMeeting);
    });
    views_.table->onRename = onPane([](MeetingsPane& pane) {
        // `selection` has already beeped when several rows are selected or the meeting cannot be
        // renamed, so a refusal needs nothing more.
        if (auto meeting = pane.selection(MeetingActionPolicy::Action::rename); meeting && pane.onBeginRename) {
            pane.onBeginRename(*meeting);
        }
    });
    // Every change of the list's visible width fits the columns again.
    tableWidget_ = &table;
    listViewport_ = table.viewport();
    listViewport_->installEventFilter(this);
}

bool MeetingsPane::eventFilter(QObject* watched, QEvent* event) {
    // Only the viewport's resizes count. Its width is what the columns can use, without the scroll
    // bar or the frame.
    if (event->type() == QEvent::Resize && watched == static_cast<QObject*>(listViewport_) &&
        dynamic_cast<KeyTableView*>(tableWidget_) != nullptr) {
        // The empty state stays 40 pixels narrower than the list.
        views_.emptyView->setMaximumWidth(std::max(0, views_.table->width() - 40));
        fitList(static_cast<double>(views_.table->viewport()->width()));
    }
    // The event is never consumed, so the viewport still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Fits the columns at every width but rebuilds the rows only when the list flips between its
// one-line and two-line layouts. A flip changes the rows, so the scroll position is noted by
// meeting ID before the reload and restored from it afterwards.
void MeetingsPane::fitList(double width) {
    const bool narrow = MeetingGridColumn::fit(*views_.table, width);
    if (narrow == listState_.twoLines) return;
    listState_.twoLines = narrow;
    views_.startButton->setText(paneText(narrow ? recordTitle : startTitle));
    updateButtons();
    KeyTableView& table = *views_.table;
    const int topRow = table.rowAt(0);
    std::optional<int> visibleSelected;
    const QRect visible = table.viewport()->rect();
    // `selectedRows` follows the order of selection; the set sorts the rows, so the loop stops at
    // the topmost selected row in view.
    std::set<int> selectedRows;
    for (const QModelIndex& index : table.selectionModel()->selectedRows()) selectedRows.insert(index.row());
    for (const int row : selectedRows) {
        const int top = table.rowViewportPosition(row);
        // A partly visible row counts. In a viewport 300 pixels high, a 30 pixel row at -10
        // reaches down to 20 and is in view, while one starting at 299 is not, because `bottom()`
        // is 299.
        if (top + table.rowHeight(row) > visible.top() && top < visible.bottom()) {
            visibleSelected = row;
            break;
        }
    }
    const auto ids = MeetingListRows::ids(rows_);
    const auto idAt = [&ids](int row) -> std::optional<std::string> {
        // `rowAt` gives -1 when no row lies at that height, so the range is checked before the row
        // is used as an index.
        if (row < 0 || row >= static_cast<int>(ids.size())) return std::nullopt;
        return ids[static_cast<std::size_t>(row)];
    };
    const std::optional<std::string> topID = idAt(topRow);
    const std::optional<std::string> selectedID = visibleSelected ? idAt(*visibleSelected) : std::nullopt;
    reloadKeepingSelection();
    if (topRow >= 0 && topRow < model_->rowCount()) {
        // When the meeting once at the top is no longer listed, the same row number stands in for
        // it.
        const int row = topID ? rowIndex(*topID).value_or(topRow) : topRow;
        table.scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop);
    }
    // Done after the top row is placed, so the selected meeting wins if both cannot be in view.
    // This `scrollTo` moves the list only when the row is outside it.
    if (selectedID) {
        if (const auto row = rowIndex(*selectedID)) table.scrollTo(model_->index(*row, 0));
    }
}

// ---- What the owner tells the list ----

void MeetingsPane::select(const std::optional<std::string>& sessionID) {
    if (sessionID) {
        const std::weak_ptr<Link> link = link_;
        const std::string id = *sessionID;
        // When `prepare` answers false, nothing has been changed here. The closure it was given
        // can run the whole selection again later, and it holds its own copy of the ID because the
        // caller's reference may be gone by then.
        const bool now = navigation_->prepare(id, [link, id] {
            if (const auto alive = link.lock(); alive && alive->pane) alive->pane->select(id);
        });
        if (!now) return;
    }
    // Without an ID the preparation is skipped and any selection still pending is dropped.
    pendingSelection_ = sessionID;
    refresh();
}

void MeetingsPane::updateSummarizing(const std::optional<std::string>& sessionID) {
    // The same value again changes nothing, so repeated reports do not rebuild the rows.
    if (sessionID == work_.summarizing) return;
    work_.summarizing = sessionID;
    readAgainWhileWorking();
    reloadKeepingSelection();
}

void MeetingsPane::updateDeepStates(std::map<std::string, std::string> states, std::optional<std::string> running,
                                    std::set<std::string> queuedAutomatically) {
    // Stored before the comparison, so it is kept even when the other two values are unchanged. A
    // change in this set alone does not redraw the rows.
    work_.deepQueuedAutomatically = std::move(queuedAutomatically);
    if (states == work_.deepStates && running == work_.deepRunning) return;
    work_.deepStates = std::move(states);
    work_.deepRunning = std::move(running);
    readAgainWhileWorking();
    reloadKeepingSelection();
    updateButtons();
}

void MeetingsPane::updateEchoStates(std::map<std::string, std::string> states,
                                    std::map<std::string, EchoCatchUpSchedule::RunEnd> problems) {
    // Both maps are compared, because a problem can appear or go while the states stay the same.
    if (states == work_.echoStates && problems == work_.echoProblems) return;
    work_.echoStates = std::move(states);
    work_.echoProblems = std::move(problems);
    reloadKeepingSelection();
    updateButtons();
}

void MeetingsPane::updateMeetingState(const MeetingState& state) {
    // The effect depends on the difference between the old and the new state, so it is worked out
    // before `work_` takes the new one.
    const auto effect = MeetingStateChange::of(work_, state);
    work_.meetingState = state;
    updateButtons();
    switch (effect) {
        case MeetingStateChange::Effect::readAgain: refresh(); break;
        case MeetingStateChange::Effect::showRowsAgain:
            reloadKeepingSelection();
            // The rebuilt rows can change what is selected, so the buttons set above are worked
            // out once more.
            updateButtons();
            break;
        case MeetingStateChange::Effect::headerOnly: break;
    }
    navigation_->refreshLiveHeader();
}

void MeetingsPane::setRunning(std::map<std::string, std::string> running) {
    // Besides the rows, this map feeds the reader: each new request copies its IDs, and the
    // `running` closure looks them up.
    work_.running = std::move(running);
    readAgainWhileWorking();
    reloadKeepingSelection();
    updateButtons();
    navigation_->refreshLiveHeader();
}

void MeetingsPane::bulkDeletionStarted(const std::set<std::string>& sessionIDs) {
    // The row order is captured now, while the meetings to be deleted are still listed; later it
    // could not be recovered from `rows_`.
    bulkSelection_ = MeetingBulkSelection{sessionIDs, MeetingListRows::meetingIDs(rows_), std::nullopt};
}

void MeetingsPane::bulkDeletionEnded() {
    // Noted before `refresh`, so a read started by that call comes after the mark and can be told
    // from one begun while the deletion was still going on.
    if (bulkSelection_) bulkSelection_->endedAfterRead = reads_->started();
    refresh();
}

// ---- What the other parts read ----

std::vector<SessionSummary> MeetingsPane::selectedSessions() const {
    // The set puts the rows in list order, whatever order they were clicked in, and the loop below
    // leaves out rows without a meeting.
    std::set<int> selected;
    for (const QModelIndex& index : views_.table->selectionModel()->selectedRows()) selected.insert(index.row());
    std::vector<SessionSummary> found;
    for (const int row : selected) {
        if (auto meeting = session(row)) found.push_back(std::move(*meeting));
    }
    return found;
}

std::optional<SessionSummary> MeetingsPane::selectedSession() const {
    const auto selected = views_.table->selectionModel()->selectedRows();
    // Exactly one selected row is needed. Callers that treat none and several differently count
    // the rows themselves.
    if (selected.size() != 1) return std::nullopt;
    return session(selected.front().row());
}

std::vector<std::string> MeetingsPane::selectedSessionIDs() const {
    std::vector<std::string> ids;
    for (const auto& meeting : selectedSessions()) ids.push_back(meeting.id);
    return ids;
}

std::optional<SessionSummary> MeetingsPane::session(int row) const {
    // Any row number is accepted, including the -1 of an invalid index. A group heading is a valid
    // row but also gives no meeting.
    if (row < 0 || row >= static_cast<int>(rows_.size())) return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].meeting;
}

std::optional<int> MeetingsPane::rowIndex(const std::string& sessionID) const {
    return MeetingListRows::rowIndex(rows_, sessionID);
}

std::vector<SessionSummary> MeetingsPane::shownSessions() const {
    return MeetingListRows::shown(sessions_, people_, views_.search->text().toStdString());
}

std::optional<std::string> MeetingsPane::selectionAnnouncement() const {
    return MeetingListRows::selectionAnnouncement(selectedSessions().size());
}

bool MeetingsPane::canStartRecording() const {
    // Worked out anew on each call, so it cannot lag behind the meeting state or the sessions.
    return paneStartAvailability(listState_, work_, sessions_).enabled;
}

// ---- Actions on the selection and the rows ----

std::set<MeetingActionPolicy::Action> MeetingsPane::enabledActions(const std::optional<SessionSummary>& meeting) const {
    MeetingRowActions::Files files;
    if (meeting) {
        std::error_code error;
        // `symlink_status` does not follow links, so a link with this name does not count as an
        // export. The overload with an error code does not throw on a failed lookup; a missing
        // file or an error means no export.
        const auto exported = std::filesystem::symlink_status(meeting->directory / "exports" / "transcript.md", error);
        files.hasExport = !error && exported.type() == std::filesystem::file_type::regular;
        files.transcriptFiles = SessionExports::hasTranscriptFiles(meeting->directory);
    }
    // Without a meeting the file flags keep their defaults and the disk is not touched.
    return MeetingRowActions(work_).enabled(meeting, files);
}

std::set<MeetingRowActionsView::Kind> MeetingsPane::rowActions(const SessionSummary& meeting) const {
    return MeetingRowActions(work_).buttons(meeting);
}

// Gives the single selected meeting if the action is allowed on it. No selection is passed over
// silently, while several selected rows or a refused action beep.
std::optional<SessionSummary> MeetingsPane::selection(MeetingActionPolicy::Action action) {
    const auto meeting = selectedSession();
    if (!meeting) {
        if (views_.table->selectionModel()->selectedRows().size() > 1 && beep) beep();
        return std::nullopt;
    }
    if (enabledActions(meeting).contains(action)) return meeting;
    if (beep) beep();
    // The check above looks at the disk again and may differ from what the controls showed, so
    // they are brought up to date after a refusal.
    updateButtons();
    return std::nullopt;
}

void MeetingsPane::openSelection() {
    // No action policy is asked here: any single meeting is handed to `onOpen`. Several selected
    // rows beep, and an empty selection is silent.
    if (const auto meeting = selectedSession()) {
        if (onOpen) onOpen(*meeting);
        return;
    }
    if (views_.table->selectionModel()->selectedRows().size() > 1 && beep) beep();
}

void MeetingsPane::act(MeetingsPaneAction action, MeetingActionPolicy::Action policy) {
    // Two or more rows take the path for several meetings. Below that, `selection` checks that the
    // action is allowed before the owner is asked to perform it.
    if (views_.table->selectionModel()->selectedRows().size() >= 2) {
        listState_.actions->actOnSeveral(action, policy);
        return;
    }
    if (const auto meeting = selection(policy)) {
        if (request_.perform) request_.perform(action, *meeting);
        // The action can change what is possible next, so the controls are worked out again
        // afterwards.
        updateButtons();
    }
}

// ---- Selection ----

void MeetingsPane::selectionDidChange() {
    // The cells are widgets that keep their own selected look, so they have to be told of the
    // change.
    MeetingCellReuse::followSelection(*views_.table);
    updateButtons();
    views_.rowHover->revealActions();
    const std::size_t count = selectedSessions().size();
    // Only a changed count is announced: moving from one meeting to another says nothing.
    if (count != announcedCount_) {
        if (const auto text = MeetingListRows::selectionAnnouncement(count); text && announce) announce(*text);
    }
    // Stored even when there was no text to announce, so going from 3 to 1 and back to 3 counts as
    // two changes.
    announcedCount_ = count;
}

// ---- Buttons and the status line ----

void MeetingsPane::updateButtons() {
    // Disabled, the button says why; in the narrow list its tool tip is its
    // full title.
    const MeetingStartAvailability start = paneStartAvailability(listState_, work_, sessions_);
    views_.startButton->setEnabled(start.enabled);
    const QString reason = start.reason ? paneText(*start.reason) : QString();
    // A reason for being disabled comes before the full title, and a wide list with the button
    // enabled has no tip at all.
    views_.startButton->setToolTip(!reason.isEmpty() ? reason
                                   : listState_.twoLines ? paneText(startTitle)
                                                         : QString());
    views_.startButton->setAccessibleDescription(reason);
    views_.selectionActions->setEnabled(!selectedSessions().empty());
    std::vector<SessionSummary> selected = selectedSessions();
    // The size test guards `front()` and limits the lookup to a single selection. It must come
    // before the status line is built, because `selected` is moved into that.
    const bool exportsPending = selected.size() == 1 && PendingExports{request_.defaults}.contains(selected.front().id);
    views_.statusLabel->setText(paneText(MeetingStatusLine::of({.bulkStatus = bulkStatus,
                                                                .selected = std::move(selected),
                                                                .work = work_,
                                                                .exportsPending = exportsPending,
                                                                .staleFiles = staleFiles_})));
}

// Puts a new name into the list already held, without waiting for a read. An unknown ID changes
// nothing and returns false; otherwise the rows and the live header are updated before
// `onTitleChanged` is called.
bool MeetingsPane::showName(const std::string& sessionID, const std::string& name, MeetingNameSource source) {
    const auto found = std::find_if(sessions_.begin(), sessions_.end(),
                                    [&sessionID](const SessionSummary& each) { return each.id == sessionID; });
    if (found == sessions_.end()) return false;
    found->name = name;
    found->nameSource = source;
    reloadKeepingSelection();
    navigation_->refreshLiveHeader();
    if (onTitleChanged) onTitleChanged(sessionID);
    return true;
}

// ---- MainSectionContent ----

void MeetingsPane::sectionDidShow() {
    onScreen_ = true;
    // The navigation hears of the section being shown before the list is refreshed.
    navigation_->sectionDidShow();
    refresh();
}

void MeetingsPane::sectionDidHide() {
    onScreen_ = false;
    // A planned read is dropped while the section is hidden; `sectionDidShow` refreshes the list
    // anyway.
    if (listState_.readAgain) {
        listState_.readAgain->cancel();
        listState_.readAgain.reset();
    }
    navigation_->sectionDidHide();
    if (onSectionHidden) onSectionHidden();
}

bool MeetingsPane::sectionShouldClose() { return navigation_->windowShouldClose(); }

void MeetingsPane::sectionWindowDidBecomeKey() {
    // The navigation learns of the key change before `windowBecameKey` runs.
    navigation_->windowKeyChanged(true);
    windowBecameKey(window());
}

void MeetingsPane::sectionWindowDidResignKey() { navigation_->windowKeyChanged(false); }

// While a live meeting is shown the list's search field is not on offer, so callers must accept
// null.
QLineEdit* MeetingsPane::searchField() const { return navigation_->live() ? nullptr : views_.search; }

QWidget* MeetingsPane::preferredFirstResponder() const {
    // What the navigation shows takes the focus first; the table is the fallback, so this does not
    // return null.
    if (QWidget* shown = navigation_->focusTarget()) return shown;
    return views_.table;
}

ReviewWindow* MeetingsPane::embeddedReview() const { return navigation_->review(); }

}  // namespace auren
