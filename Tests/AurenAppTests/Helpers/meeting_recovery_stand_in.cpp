// The app itself, run through its own entry (AurenAppMain) beside the real
// `murmel`, with a watcher inside it that acts as the user would and notes
// what the app shows, one JSON object a line, in $HOME/recovery.log:
//
//     {"event": "section", "name": "Meetings"}     the main window switched to Meetings
//     {"event": "row", "id": ..., "title": ..., "tip": ...}
//                                                  a Meetings row, each time what it shows changes
//     {"event": "asked", "text": ..., "informative": ..., "buttons": [...]}
//                                                  the question about an interrupted meeting
//     {"event": "answered", "button": "Recover"}
//     {"event": "alert", "text": ..., "informative": ...}
//                                                  any later box, read and closed
//     {"event": "windows", "shown": [...], "activeModal": ...}
//                                                  the visible boxes and modal windows, each time they change
//
// The question is answered "Recover" only once the Meetings list has shown
// the meeting, so that its row is seen before and after the recovery.
//
//     meeting_recovery_stand_in
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include "AurenApp/Entry/AurenAppMain.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingTableModel.hpp"
#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"
#include "AurenApp/MeetingCommands/MeetingRecovery.hpp"
#include "AurenCore/Env/SystemEnv.hpp"
#include "StandInWatch.hpp"

namespace auren {
namespace meeting_recovery_stand_in {

void note(const nlohmann::json& entry) { standin::appendNote("recovery.log", entry); }

// What the watcher has done and seen so far.
struct Watch {
    // Each row's title and tool tip.
    standin::MeetingRowsWatch meetings{"recovery.log", [](nlohmann::json& seen, KeyTableView& table, int, const QModelIndex& cell) {
        seen["tip"] = table.model()->data(cell, Qt::ToolTipRole).toString().toStdString();
    }};
    bool answered = false;
    // The last boxes and modal window noted, so that each change is noted once.
    nlohmann::json shown;
};

// Notes, whenever it changes, every visible top-level window that is a box
// or modal, and which widget is the active modal one: what the app showed
// instead when the question is not seen.
void noteWindows(Watch& watch) {
    nlohmann::json windows = nlohmann::json::array();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || (qobject_cast<QMessageBox*>(widget) == nullptr && !widget->isModal())) continue;
        auto* box = qobject_cast<QMessageBox*>(widget);
        windows.push_back({{"class", widget->metaObject()->className()},
                           {"name", widget->objectName().toStdString()},
                           {"text", box != nullptr ? box->text().toStdString() : widget->windowTitle().toStdString()},
                           {"activeModal", QApplication::activeModalWidget() == widget}});
    }
    QWidget* const modal = QApplication::activeModalWidget();
    const nlohmann::json shown{{"event", "windows"},
                               {"shown", windows},
                               {"activeModal", modal != nullptr ? modal->metaObject()->className() : ""}};
    if (shown == watch.shown) return;
    watch.shown = shown;
    note(shown);
}

// The visible meeting-command box that is the active modal one.
QMessageBox* modalBox() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->objectName() == QStringLiteral("meetingCommandPrompt") &&
            QApplication::activeModalWidget() == box) {
            return box;
        }
    }
    return nullptr;
}

// Answers the question about the interrupted meeting once its row showed;
// reads and closes every later box.
void handleBoxes(Watch& watch) {
    QMessageBox* const box = modalBox();
    if (box == nullptr) return;
    const std::string text = box->text().toStdString();
    if (!watch.answered && text.rfind("Recover \u201C", 0) == 0) {
        if (watch.meetings.rows().empty()) return;
        nlohmann::json buttons = nlohmann::json::array();
        QAbstractButton* recover = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            buttons.push_back(button->text().toStdString());
            if (button->text() == QString::fromUtf8(MeetingRecovery::recoverButton)) recover = button;
        }
        note({{"event", "asked"},
              {"text", text},
              {"informative", box->informativeText().toStdString()},
              {"buttons", buttons}});
        watch.answered = true;
        if (recover == nullptr) return;
        note({{"event", "answered"}, {"button", MeetingRecovery::recoverButton}});
        recover->click();
        return;
    }
    note({{"event", "alert"}, {"text", text}, {"informative", box->informativeText().toStdString()}});
    box->close();
}

// Runs as the app's QApplication is made: the watcher looks every 20 ms.
void startWatching() {
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [watch = std::make_shared<Watch>()] {
        watch->meetings.look();
        noteWindows(*watch);
        handleBoxes(*watch);
    });
    QMetaObject::invokeMethod(timer, [timer] { timer->start(); }, Qt::QueuedConnection);
}

Q_COREAPP_STARTUP_FUNCTION(startWatching)

}  // namespace meeting_recovery_stand_in
}  // namespace auren

int main(int argc, char** argv) { return auren::AurenAppMain::main(argc, argv, auren::SystemEnv::host()); }
