#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"

// What the app stand-ins that watch the built app from inside share: their
// notes, one JSON object a line in a file of $HOME, the Meetings pane and the
// sidebar's choice of the Meetings section.
namespace auren::standin {

// Appends `entry` to $HOME/`logName`; nothing without a home.
inline void appendNote(const char* logName, const nlohmann::json& entry) {
    const char* home = std::getenv("HOME");
    if (home == nullptr) return;
    std::ofstream(std::string(home) + "/" + logName, std::ios::app) << entry.dump() << '\n' << std::flush;
}

// The app's Meetings pane, once made.
inline MeetingsPane* meetingsPane() {
    for (QWidget* widget : QApplication::allWidgets()) {
        if (auto* pane = dynamic_cast<MeetingsPane*>(widget)) return pane;
    }
    return nullptr;
}

// Chooses the Meetings section in the sidebar of the main window once it
// shows; true when it did.
inline bool chooseMeetingsSection() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<QMainWindow*>(widget);
        if (window == nullptr || !window->isVisible()) continue;
        for (QListWidget* list : window->findChildren<QListWidget*>()) {
            if (list->accessibleName() != QStringLiteral("Sections")) continue;
            for (int row = 0; row < list->count(); ++row) {
                if (list->item(row)->text() != QStringLiteral("Meetings")) continue;
                list->setCurrentRow(row);
                return true;
            }
        }
    }
    return false;
}

// Notes the text of the first message box that shows to $HOME/`logName`
// and closes it.
inline void noteAndCloseBox(const char* logName) {
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box == nullptr || !box->isVisible()) continue;
        appendNote(logName, {{"event", "alert"},
                             {"text", box->text().toStdString()},
                             {"informative", box->informativeText().toStdString()}});
        box->close();
        return;
    }
}

// The Meetings list as a stand-in watches it: the Meetings section chosen
// once the main window shows, and each meeting row noted to $HOME/`logName`
// whenever what it shows changes (its id and title, and what the stand-in's
// `more` adds for the row).
class MeetingRowsWatch {
public:
    // Adds to a row's note what else the stand-in reads of the row at
    // `index`, whose name cell is `cell`.
    using More = std::function<void(nlohmann::json& seen, KeyTableView& table, int index, const QModelIndex& cell)>;

    MeetingRowsWatch(const char* logName, More more = {}) : logName_(logName), more_(std::move(more)) {}

    // The rows noted so far, by meeting id.
    const std::map<std::string, nlohmann::json>& rows() const { return rows_; }

    void look() {
        switchToMeetings();
        noteRows();
    }

private:
    void switchToMeetings() {
        if (switched_ || !chooseMeetingsSection()) return;
        switched_ = true;
        appendNote(logName_, {{"event", "section"}, {"name", "Meetings"}});
    }

    void noteRows() {
        MeetingsPane* const pane = meetingsPane();
        if (pane == nullptr || pane->views().table == nullptr) return;
        KeyTableView& table = *pane->views().table;
        const QAbstractItemModel* const model = table.model();
        const std::vector<MeetingListRow>& rows = pane->rows();
        for (std::size_t index = 0; index < rows.size(); ++index) {
            if (rows[index].isGroup() || model == nullptr || static_cast<int>(index) >= model->rowCount()) continue;
            const SessionSummary& meeting = *rows[index].meeting;
            const QModelIndex cell = model->index(static_cast<int>(index), MeetingTableModel::name);
            nlohmann::json seen{
                {"event", "row"},
                {"id", meeting.id},
                {"title", model->data(cell, Qt::DisplayRole).toString().toStdString()},
            };
            if (more_) more_(seen, table, static_cast<int>(index), cell);
            if (rows_[meeting.id] == seen) continue;
            rows_[meeting.id] = seen;
            appendNote(logName_, seen);
        }
    }

    const char* logName_;
    More more_;
    bool switched_ = false;
    std::map<std::string, nlohmann::json> rows_;
};

}  // namespace auren::standin
