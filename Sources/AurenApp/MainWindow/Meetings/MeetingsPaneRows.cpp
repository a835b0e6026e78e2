/*
 * Turns a finished catalog read into the table the pane shows. show() takes over the sessions,
 * people and free space, lets MeetingListSelection choose what stays selected, and hands that to
 * reloadRows(). There rows_, the model's lines and the cell widgets are rebuilt together, one line
 * for one row, so an index in rows_ is also a table row. reloadKeepingSelection() runs the same
 * rebuild without a new read.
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
#include "AurenApp/MainWindow/Meetings/MeetingCellReuse.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingListActions.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingNavigation.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingRowContent.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowHover.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowActionsView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenAppModel/MainWindow/Meetings/MeetingStateTexts.hpp"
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
#include "AurenMeeting/Workspace/MeetingList/LiveMeetingPhasePolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingOpenPolicy.hpp"
#include "AurenMeeting/Workspace/MeetingList/MeetingSelection.hpp"
#include "AurenMeeting/Workspace/Review/Exports/PendingExports.hpp"

namespace auren {

namespace {

SectionEmptyView::Content noMeetingsContent() {
    return SectionEmptyView::Content{"waveform", MeetingsPane::noMeetingsTitle, MeetingsPane::noMeetingsText,
                                     MeetingsPane::startTitle, true};
}

// The people named in a meeting, as the last read found them.
const std::vector<std::string>& panePeopleOf(const MeetingListRows::People& people, const std::string& sessionID) {
    // Static, so that the reference returned for a meeting without an entry outlives the call.
    static const std::vector<std::string> nobody;
    const auto found = people.find(sessionID);
    return found == people.end() ? nobody : found->second;
}

// What a meeting's row shows in the list's current layout: the request with
// whether the meeting is live and its phase filled in.
MeetingRowContent paneRowContent(MeetingRowContent::Request request) {
    request.isLive = request.work.isLive(request.summary);
    if (request.isLive) {
        request.livePhase = LiveMeetingPhasePolicy::of(request.summary.id, request.work.meetingState, request.summary);
    }
    return MeetingRowContent::of(request);
}

// The rows' rename fields and buttons follow the selection's actions button
// in the keyboard's order, row by row (the table puts each cell it opens
// right after itself).
void paneKeepTabOrder(KeyTableView& table, QWidget* before) {
    // The last widget placed in the chain. Two meeting rows give: before, name 1, open 1, more 1,
    // name 2, open 2, more 2. Group rows have no cell widgets and are passed over; a null start
    // ends the loop at once.
    QWidget* previous = before;
    const QAbstractItemModel* model = table.model();
    for (int row = 0; previous != nullptr && row < model->rowCount(); ++row) {
        if (auto* name = dynamic_cast<MeetingRowView*>(
                table.indexWidget(model->index(row, MeetingGridColumn{MeetingGridColumn::name}.index())))) {
            QWidget::setTabOrder(previous, name->editor());
            previous = name->editor();
        }
        auto* cell = dynamic_cast<MeetingRowActionsView*>(
            table.indexWidget(model->index(row, MeetingGridColumn{MeetingGridColumn::actions}.index())));
        if (cell == nullptr) continue;
        QWidget::setTabOrder(previous, cell->openButton());
        QWidget::setTabOrder(cell->openButton(), cell->moreButton());
        previous = cell->moreButton();
    }
}

}  // namespace

// ---- Reading the catalog ----

void MeetingsPane::refresh() { reads_->start(); }

// The old selection, row order and titles are noted first, because sessions_ and rows_ are
// replaced further down and the choice of selection compares old with new.
void MeetingsPane::show(MeetingCatalogRead::Result result, int read) {
    MeetingListSelection::Read selection;
    // The exchange empties the pending selection, so it steers this one read; later reads start
    // from what is selected in the table.
    selection.pending = std::exchange(pendingSelection_, std::nullopt);
    if (selection.pending) {
        selection.wanted = {*selection.pending};
    } else {
        const auto selected = selectedSessionIDs();
        selection.wanted = std::set<std::string>(selected.begin(), selected.end());
    }
    selection.previousOrder = MeetingListRows::meetingIDs(rows_);
    std::map<std::string, std::string> oldTitles;
    for (const auto& session : sessions_) oldTitles[session.id] = session.displayTitle();

    sessions_ = MeetingOpenPolicy::ordered(result.sessions, work_.liveSessionID());
    if (onTitleChanged) {
        for (const auto& id : MeetingListFormat::titlesChanged(oldTitles, sessions_)) onTitleChanged(id);
    }
    people_ = std::move(result.people);
    freeBytes_ = result.freeBytes;

    // A search that would hide the pending meeting is cleared so that it can be selected. The
    // meeting is put through the filter alone: an empty outcome means it is hidden. A pending ID
    // that the read did not find leaves the search as it is.
    if (selection.pending && !views_.search->text().isEmpty()) {
        const auto pendingRow = std::find_if(sessions_.begin(), sessions_.end(),
                                             [&](const SessionSummary& row) { return row.id == *selection.pending; });
        if (pendingRow != sessions_.end() &&
            MeetingListRows::shown({*pendingRow}, people_, views_.search->text().toStdString()).empty()) {
            // Blocked so that clearing the field does not set off its text handlers halfway
            // through this read.
            const QSignalBlocker quiet(views_.search);
            views_.search->clear();
        }
    }
    // current takes every meeting read and shown only those shownSessions() lets through, so the
    // choice can tell a meeting that is gone from one that is filtered out.
    for (const auto& session : sessions_) selection.current.insert(session.id);
    for (const auto& session : shownSessions()) selection.shown.insert(session.id);
    selection.bulk = bulkSelection_;
    selection.read = read;
    const auto choice = MeetingListSelection::choose(selection);
    // The bulk state goes into the choice and comes back from it, carried from one read to the
    // next.
    bulkSelection_ = choice.bulk;

    // Scrolls only for a pending selection, so a routine re-read does not move the list under the
    // user.
    reloadRows(choice.selection, selection.pending.has_value());
    views_.footer->setText(QString::fromStdString(MeetingListRows::footer(sessions_, freeBytes_)));
    updateButtons();
    navigation_->refreshLiveHeader();
}

// ---- The rows ----

void MeetingsPane::reloadRows(const std::set<std::string>& selecting, bool scroll) {
    // Not under an open rename editor: it reloads once it closes.
    if (renames && !renames->mayReload()) return;
    // Taken before rows_ and the model are replaced, and compared at the very end, so
    // selectionDidChange() is called from here only when the selected meetings really differ.
    const auto before = selectedSessionIDs();
    const auto calendar = HistoryDay::currentCalendar();
    const icu::Locale& locale = icu::Locale::getDefault();
    // One instant serves the whole reload, so the groups and the times in the rows agree even when
    // midnight passes meanwhile.
    const Date now = request_.env.get().wallNow();
    rows_ = MeetingListRows::rows(shownSessions(), now, *calendar, locale);

    std::vector<MeetingTableModel::Line> lines;
    lines.reserve(rows_.size());
    for (const auto& row : rows_) {
        if (row.isGroup()) {
            lines.push_back(MeetingTableModel::Line{.group = true, .name = row.groupTitle});
            continue;
        }
        const SessionSummary& meeting = *row.meeting;
        const auto& people = panePeopleOf(people_, meeting.id);
        const auto descriptions = MeetingRowContent::descriptionLines(meeting, people, work_);
        std::string tip;
        // The tip joins all description lines with a blank line between them: A and B give A, an
        // empty line, B. The cell itself gets only the first.
        for (const auto& line : descriptions) tip += (tip.empty() ? "" : "\n\n") + line;
        const std::string detail = MeetingListFormat::detailLine(meeting, {}, now, *calendar, locale);
        MeetingRowContent content = paneRowContent({.summary = meeting,
                                                    .people = people,
                                                    .now = now,
                                                    .work = work_,
                                                    .twoLines = listState_.twoLines,
                                                    .calendar = *calendar,
                                                    .locale = locale});
        // nameTip reads content.toolTip before content is moved away: braced initializers run in
        // the order written, so these two fields must keep their order.
        lines.push_back(MeetingTableModel::Line{
            .name = meeting.displayTitle(),
            .when = detail,
            .description = descriptions.empty() ? std::string() : descriptions.front(),
            .descriptionTip = tip,
            .nameTip = content.toolTip,
            .sessionID = meeting.id,
            .actions = rowActions(meeting),
            .start = listState_.twoLines ? MeetingListFormat::shortStart(meeting.createdAt, now, *calendar, locale)
                                         : std::string(),
            .content = std::move(content),
        });
    }

    // Stays set until the selection is restored, covering the selection signals that the reset and
    // the new selection can send.
    reloading_ = true;
    model_->reset(std::move(lines));
    // Spans belong to row positions, not to meetings: without this, a meeting landing on a former
    // group's row could be stretched across all columns.
    views_.table->clearSpans();
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        const int row = static_cast<int>(index);
        if (rows_[index].isGroup()) {
            views_.table->setSpan(row, 0, 1, MeetingTableModel::columnCount_);
            views_.table->setRowHeight(row, groupRowHeight);
        } else {
            views_.table->setRowHeight(row, listState_.twoLines ? twoLineRowHeight : rowHeight);
            // The name and actions cells are persistent editors, which a model reset closes, so
            // each reload opens them again for its meeting rows.
            views_.table->openPersistentEditor(model_->index(row, MeetingGridColumn{MeetingGridColumn::name}.index()));
            views_.table->openPersistentEditor(model_->index(row, MeetingGridColumn{MeetingGridColumn::actions}.index()));
        }
    }
    // Comes after the loop, because the chain is built from the cell widgets opened there.
    paneKeepTabOrder(*views_.table, views_.selectionActions);
    // The IDs are matched against the rows just built, since a meeting's position may have
    // shifted.
    const std::set<int> wanted = MeetingSelection::indexes(selecting, MeetingListRows::ids(rows_));
    QItemSelection chosen;
    for (const int row : wanted) {
        chosen.select(model_->index(row, 0), model_->index(row, MeetingTableModel::columnCount_ - 1));
    }
    // All rows go in with one call, so the old selection is replaced in a single change instead of
    // row by row.
    views_.table->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect);
    reloading_ = false;
    MeetingCellReuse::followSelection(*views_.table);
    views_.rowHover->rowsRebuilt();
    // The set is ordered, so begin() is the topmost selected row.
    if (scroll && !wanted.empty()) views_.table->scrollTo(model_->index(*wanted.begin(), 0));

    // No sessions at all offers to start one; otherwise the no-match text is prepared, though it
    // shows only if rows_ is empty too. With 12 meetings and a search that fits none, the no-match
    // text appears and the start button stays.
    if (sessions_.empty()) {
        views_.emptyView->show(noMeetingsContent(), canStartRecording());
    } else {
        views_.emptyView->show(
            SectionEmptyView::Content{std::nullopt, std::nullopt,
                                      MeetingListRows::noMatchText(views_.search->text().toStdString()),
                                      std::nullopt, false},
            true);
    }
    views_.emptyView->setVisible(rows_.empty());
    // Hidden when there are no meetings, as the empty view then has its own start button.
    views_.startButton->setVisible(!sessions_.empty());
    if (selectedSessionIDs() != before) selectionDidChange();
}

void MeetingsPane::reloadKeepingSelection() {
    // Remembers IDs rather than row numbers, because rows can move in the rebuild.
    const auto selected = selectedSessionIDs();
    reloadRows(std::set<std::string>(selected.begin(), selected.end()), false);
}

}  // namespace auren
