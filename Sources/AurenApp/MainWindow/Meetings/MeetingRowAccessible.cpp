/*
 * Gives assistive technology the actions of a meeting row as named actions on the row's name cell.
 * A factory registered with Qt wraps each `MeetingRowView`; `actionNames` turns the kinds the pane
 * allows into names, and `doAction` turns a name back into its kind and hands it to the list's
 * actions. Both find the meeting through the cell's present place in the table, so no row or
 * session is stored.
 */
#include "AurenApp/MainWindow/Meetings/MeetingRowAccessible.hpp"

#include <array>
#include <utility>

#include <QAbstractItemModel>
#include <QAccessible>

#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingListActions.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"

namespace auren {

namespace {

using RowKind = MeetingRowActionsView::Kind;

// Read in both directions: its order is the order in which names are reported, and a name is also
// the key that leads back to its kind, so the names must differ from one another.
constexpr std::array<std::pair<RowKind, const char*>, 5> rowAccessibleNames{{
    {RowKind::open, "Open"},
    {RowKind::view, "View Transcript"},
    {RowKind::copyPath, "Copy Path"},
    {RowKind::deleteAudio, "Delete Audio\u2026"},
    {RowKind::deleteMeeting, "Delete Meeting\u2026"},
}};

QAccessibleInterface* rowAccessibleFactory(const QString&, QObject* object) {
    auto* row = dynamic_cast<MeetingRowView*>(object);
    // Null for other objects lets Qt go on to its other factories.
    return row == nullptr ? nullptr : new MeetingRowAccessible(row);
}

}  // namespace

MeetingRowAccessible::MeetingRowAccessible(MeetingRowView* row) : QAccessibleWidget(row) {}

std::vector<std::string> MeetingRowAccessible::names(const std::set<RowKind>& kinds) {
    std::vector<std::string> found;
    for (const auto& [kind, name] : rowAccessibleNames) {
        if (kinds.contains(kind)) found.emplace_back(name);
    }
    return found;
}

std::optional<RowKind> MeetingRowAccessible::kindNamed(const std::string& name) {
    for (const auto& [kind, named] : rowAccessibleNames) {
        if (name == named) return kind;
    }
    return std::nullopt;
}

void MeetingRowAccessible::install() {
    // The initializer of the static runs at the first call only, so later calls register nothing.
    static const bool installed = [] {
        QAccessible::installFactory(&rowAccessibleFactory);
        return true;
    }();
    (void)installed;
}

std::optional<std::pair<MeetingsPane*, std::string>> MeetingRowAccessible::meeting() const {
    QWidget* row = widget();
    MeetingsPane* pane = nullptr;
    for (QWidget* up = row == nullptr ? nullptr : row->parentWidget(); up != nullptr && pane == nullptr;
         up = up->parentWidget()) {
        pane = dynamic_cast<MeetingsPane*>(up);
    }
    if (pane == nullptr) return std::nullopt;
    KeyTableView& table = *pane->views().table;
    // The cell's geometry is relative to its parent, the table's viewport, which is also what
    // `indexAt` expects.
    const QModelIndex index = table.indexAt(row->geometry().center());
    // The table must name this very widget as the cell of the row found. A cell that is no longer
    // in use but still has its old position would otherwise answer for another meeting.
    if (!index.isValid() || table.indexWidget(index.siblingAtColumn(MeetingGridColumn{MeetingGridColumn::name}.index())) != row) {
        return std::nullopt;
    }
    const auto shown = pane->session(index.row());
    if (!shown) return std::nullopt;
    return std::make_pair(pane, shown->id);
}

QStringList MeetingRowAccessible::actionNames() const {
    QStringList found = QAccessibleWidget::actionNames();
    const auto shown = meeting();
    if (!shown) return found;
    for (const auto& meetingRow : shown->first->sessions()) {
        if (meetingRow.id != shown->second) continue;
        for (const auto& name : names(shown->first->rowActions(meetingRow))) found.push_back(QString::fromStdString(name));
    }
    return found;
}

void MeetingRowAccessible::doAction(const QString& actionName) {
    const auto kind = kindNamed(actionName.toStdString());
    const auto shown = meeting();
    // Names outside the table, such as Qt's own widget actions, go to the base class, as does any
    // name while the row shows no meeting.
    if (!kind || !shown) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    if (const auto& actions = shown->first->listState().actions) actions->rowAction(*kind, shown->second);
}

}  // namespace auren
