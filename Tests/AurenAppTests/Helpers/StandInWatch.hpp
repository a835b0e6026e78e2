#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include "AurenApp/MainWindow/Meetings/MeetingsPane.hpp"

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

}  // namespace auren::standin
