// The app itself, run through its own entry (AurenAppMain) beside the real
// `murmel`, with a watcher inside it that opens the Meetings list as the user
// would and notes what it shows while the app's background jobs run, one
// JSON object a line, in $HOME/summary.log:
//
//     {"event": "section", "name": "Meetings"}     the main window switched to Meetings
//     {"event": "row", "id": ..., "title": ..., "badges": [...]}
//                                                  a Meetings row, each time its title or badges change
//     {"event": "alert", "text": ..., "informative": ...}
//                                                  any box, read and closed
//
//     meeting_summary_stand_in
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "AurenApp/Entry/AurenAppMain.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingBadgeView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowIndicators.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "StandInWatch.hpp"

namespace auren {
namespace meeting_summary_stand_in {

void note(const nlohmann::json& entry) { standin::appendNote("summary.log", entry); }

// What the watcher has done and seen so far.
struct Watch {
    bool switched = false;
    std::map<std::string, nlohmann::json> rows;
};


// Chooses the Meetings section in the main window's sidebar once it shows.
void switchToMeetings(Watch& watch) {
    if (watch.switched || !standin::chooseMeetingsSection()) return;
    watch.switched = true;
    note({{"event", "section"}, {"name", "Meetings"}});
}

// The texts of the badges the row's name cell shows, in order.
nlohmann::json badgesOf(KeyTableView& table, int index) {
    nlohmann::json texts = nlohmann::json::array();
    auto* const view = dynamic_cast<MeetingRowView*>(
        table.indexWidget(table.model()->index(index, MeetingGridColumn{MeetingGridColumn::name}.index())));
    if (view == nullptr || view->badges() == nullptr) return texts;
    for (const MeetingBadgeView* badge : view->badges()->badges()) texts.push_back(badge->text().toStdString());
    return texts;
}

// Notes each meeting row whose shown title or badges changed since the last
// look.
void noteRows(Watch& watch) {
    MeetingsPane* const pane = standin::meetingsPane();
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
            {"badges", badgesOf(table, static_cast<int>(index))},
        };
        if (watch.rows[meeting.id] == seen) continue;
        watch.rows[meeting.id] = seen;
        note(seen);
    }
}

// Reads and closes every box that shows.
void handleBoxes() { standin::noteAndCloseBox("summary.log"); }

// Runs as the app's QApplication is made: the watcher looks every 20 ms.
void startWatching() {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [watch = std::make_shared<Watch>()] {
        switchToMeetings(*watch);
        noteRows(*watch);
        handleBoxes();
    });
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(startWatching)

}  // namespace meeting_summary_stand_in
}  // namespace auren

int main(int argc, char** argv) { return auren::AurenAppMain::main(argc, argv, auren::SystemEnv::host()); }
