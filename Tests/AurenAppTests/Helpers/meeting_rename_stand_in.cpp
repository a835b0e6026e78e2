// The app itself, run through its own entry (AurenAppMain) beside the real
// `murmel`, with a watcher inside it that renames one meeting in the
// Meetings list as the user would and notes what the app shows, one JSON
// object a line, in $HOME/rename.log:
//
//     {"event": "section", "name": "Meetings"}     the main window switched to Meetings
//     {"event": "row", "id": ..., "title": ...}    a Meetings row, each time its title changes
//     {"event": "typed", "id": ..., "text": ...}   the name typed into the row's editor, Return pressed
//     {"event": "alert", "text": ..., "informative": ...}
//                                                  any box, read and closed
//
// The meeting renamed is the first listed; the name is $AUREN_TEST_RENAME_TO.
//
//     meeting_rename_stand_in
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "AurenApp/Entry/AurenAppMain.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingGridColumn.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRenaming.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingRowView.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "StandInWatch.hpp"

namespace auren {
namespace meeting_rename_stand_in {

void note(const nlohmann::json& entry) { standin::appendNote("rename.log", entry); }

// What the watcher has done and seen so far.
struct Watch {
    standin::MeetingRowsWatch meetings{"rename.log"};
    bool typed = false;
};

// Opens the first meeting's row editor, types the new name and presses
// Return, once.
void renameFirst(Watch& watch) {
    MeetingsPane* const pane = standin::meetingsPane();
    if (watch.typed || pane == nullptr || !pane->isVisible()) return;
    for (const MeetingListRow& row : pane->rows()) {
        if (row.isGroup()) continue;
        const SessionSummary meeting = *row.meeting;
        pane->renames->beginRename(meeting);
        const std::optional<int> index = pane->rowIndex(meeting.id);
        KeyTableView* const table = pane->views().table;
        auto* const view = index ? dynamic_cast<MeetingRowView*>(table->indexWidget(
                                       table->model()->index(*index, MeetingGridColumn{MeetingGridColumn::name}.index())))
                                 : nullptr;
        if (view == nullptr || !view->renaming()) return;
        const char* name = std::getenv("AUREN_TEST_RENAME_TO");
        const QString text = QString::fromUtf8(name != nullptr ? name : "Renamed");
        view->editor()->setText(text);
        watch.typed = true;
        note({{"event", "typed"}, {"id", meeting.id}, {"text", text.toStdString()}});
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(view->editor(), &press);
        return;
    }
}

// Reads and closes every box that shows.
void handleBoxes() { standin::noteAndCloseBox("rename.log"); }

// Runs as the app's QApplication is made: the watcher looks every 20 ms.
void startWatching() {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [watch = std::make_shared<Watch>()] {
        watch->meetings.look();
        renameFirst(*watch);
        handleBoxes();
    });
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(startWatching)

}  // namespace meeting_rename_stand_in
}  // namespace auren

int main(int argc, char** argv) { return auren::AurenAppMain::main(argc, argv, auren::SystemEnv::host()); }
