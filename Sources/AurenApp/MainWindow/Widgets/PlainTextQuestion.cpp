#include "AurenApp/MainWindow/Widgets/PlainTextQuestion.hpp"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace auren {

std::size_t PlainTextQuestion::ask() const {
    if (window != nullptr) {
        window->raise();
        window->activateWindow();
    }
    QMessageBox box(window);
    box.setObjectName(QString::fromStdString(name));
    box.setIcon(warning ? QMessageBox::Warning : QMessageBox::Information);
    box.setWindowTitle(QStringLiteral("Murmel"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> shown;
    for (const std::string& title : buttons) {
        shown.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
    }
    if (shown.empty()) return 0;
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
