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

// The texts of the badges the row's name cell shows, in order.
nlohmann::json badgesOf(KeyTableView& table, int index) {
    nlohmann::json texts = nlohmann::json::array();
    auto* const view = dynamic_cast<MeetingRowView*>(
        table.indexWidget(table.model()->index(index, MeetingGridColumn{MeetingGridColumn::name}.index())));
    if (view == nullptr || view->badges() == nullptr) return texts;
    for (const MeetingBadgeView* badge : view->badges()->badges()) texts.push_back(badge->text().toStdString());
    return texts;
}

// What the watcher has done and seen so far.
struct Watch {
    // Each row's title and badges.
    standin::MeetingRowsWatch meetings{"summary.log", [](nlohmann::json& seen, KeyTableView& table, int index, const QModelIndex&) {
        seen["badges"] = badgesOf(table, index);
    }};
};

// Reads and closes every box that shows.
void handleBoxes() { standin::noteAndCloseBox("summary.log"); }

// Runs as the app's QApplication is made: the watcher looks every 20 ms.
void startWatching() {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [watch = std::make_shared<Watch>()] {
        watch->meetings.look();
        handleBoxes();
    });
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(startWatching)

}  // namespace meeting_summary_stand_in
}  // namespace auren

int main(int argc, char** argv) { return auren::AurenAppMain::main(argc, argv, auren::SystemEnv::host()); }
