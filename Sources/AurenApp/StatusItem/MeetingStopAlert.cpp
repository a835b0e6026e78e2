/*
 * Builds the stop question as a message box, on the given window or on its own, and hands the
 * clicked button to the caller's closure once the box has finished.
 */
#include "AurenApp/StatusItem/MeetingStopAlert.hpp"

#include <QDialog>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QString>
#include <QWidget>

namespace auren::MeetingStopAlert {

namespace {

// A visible window without a visible dialog of its own on it.
bool stopAlertWindowFree(QWidget* window) {
    if (window == nullptr || !window->isVisible()) return false;
    // Only direct children count, and a hidden dialog does not stop the alert from going on this
    // window.
    for (QDialog* dialog : window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        if (dialog->isVisible()) return false;
    }
    return true;
}

}  // namespace

void ask(const std::string& title, const std::string& message, QWidget* window, std::function<void(bool)> answer) {
    const bool onWindow = stopAlertWindowFree(window);
    auto* box = new QMessageBox(onWindow ? window : nullptr);
    // `ask` returns while the box is still open, so the box must delete itself on closing, with or
    // without a parent.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Murmel"));
    box->setText(QString::fromStdString(title));
    box->setInformativeText(QString::fromStdString(message));
    QPushButton* const stop = box->addButton(QString::fromUtf8(stopTitle), QMessageBox::AcceptRole);
    QPushButton* const keep = box->addButton(QString::fromUtf8(keepTitle), QMessageBox::RejectRole);
    box->setDefaultButton(stop);
    box->setEscapeButton(keep);
    // The result code is ignored; the clicked button decides, so Escape, which stands for `keep`,
    // gives false.
    QObject::connect(box, &QDialog::finished, box, [box, stop, answer = std::move(answer)](int) {
        if (answer) answer(box->clickedButton() == stop);
    });
    if (onWindow) {
        box->setWindowModality(Qt::WindowModal);
        box->open();
        return;
    }
    // Without a parent there is no window to block, so the whole app's input is held.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
    box->raise();
    box->activateWindow();
}

}  // namespace auren::MeetingStopAlert
