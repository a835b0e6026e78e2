/*
 * Prepares message boxes that show their texts literally, and opens one kind, a warning, without
 * waiting for an answer. Filling is separate from opening so that a box run in another way can
 * share it.
 */
#include "AurenApp/MainWindow/Widgets/PlainTextBox.hpp"

#include <QLabel>
#include <QString>

namespace auren {

void PlainTextBox::fill(QMessageBox& box, QMessageBox::Icon icon, const std::string& message,
                        const std::string& informative) {
    box.setIcon(icon);
    box.setWindowTitle(QStringLiteral("Murmel"));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(message));
    box.setInformativeText(QString::fromStdString(informative));
    // Runs after both texts are set, because setInformativeText() creates its label and the box's
    // own text format is not enough for it.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

void PlainTextBox::openWarning(QWidget* window, const char* objectName, const std::string& message,
                               const std::string& informative) {
    auto* box = new QMessageBox(window);
    box->setObjectName(QString::fromUtf8(objectName));
    fill(*box, QMessageBox::Warning, message, informative);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::WindowModal);
    // The box frees itself on closing, so it must be on the heap and no pointer to it is kept.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

}  // namespace auren
