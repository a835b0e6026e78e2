/*
 * Turns Qt's close and activation events into calls of the controller's closures.
 */
#include "AurenApp/MainWindow/MainWindowFrame.hpp"

#include <QCloseEvent>
#include <QEvent>

namespace auren {

MainWindowFrame::MainWindowFrame(QWidget* parent) : QMainWindow(parent) {}

MainWindowFrame::~MainWindowFrame() = default;

void MainWindowFrame::closeEvent(QCloseEvent* event) {
    // A hidden window closes without asking or reporting.
    if (!isVisible()) {
        event->accept();
        return;
    }
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (onClose) onClose();
}

void MainWindowFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    const bool active = isActiveWindow();
    // Only real changes are reported; a repeated event with the same state stops here.
    if (active == active_) return;
    active_ = active;
    if (onActiveChange) onActiveChange(active);
}

}  // namespace auren
