/*
 * Asks a question and blocks in a nested event loop until it is answered. The box lives on the
 * stack for that time, and the clicked button is found again by its position in the list of
 * titles.
 */
#include "AurenApp/MainWindow/Widgets/PlainTextQuestion.hpp"

#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

namespace auren {

std::size_t PlainTextQuestion::ask() const {
    if (window != nullptr) {
        window->raise();
        window->activateWindow();
    }
    QMessageBox box(window);
    box.setObjectName(QString::fromStdString(name));
    PlainTextBox::fill(box, warning ? QMessageBox::Warning : QMessageBox::Information, message, informative);
    std::vector<QPushButton*> shown;
    for (const std::string& title : buttons) {
        // One shared role keeps the buttons in list order, since Qt arranges buttons by role.
        shown.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
    }
    // Leaves before the box is shown, as QMessageBox would otherwise supply an OK button that has
    // no index here.
    if (shown.empty()) return 0;
    // An index past the end is ignored and the choice is left to QMessageBox.
    if (defaultButton < shown.size()) box.setDefaultButton(shown[defaultButton]);
    if (escapeButton < shown.size()) box.setEscapeButton(shown[escapeButton]);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
    for (std::size_t index = 0; index < shown.size(); ++index) {
        if (box.clickedButton() == shown[index]) return index;
    }
    return escapeButton;
}

}  // namespace auren
