/*
 * Sorts key presses by hand before the list sees them: the handled keys are accepted, so Qt does
 * not pass them on to the parent widget.
 */
#include "AurenApp/Reading/VoiceChoice/ReadingVoiceTableView.hpp"

#include <QKeyEvent>

namespace auren {

void ReadingVoiceTableView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (onReturn) onReturn();
            event->accept();
            return;
        case Qt::Key_Escape:
            if (onCancel) onCancel();
            event->accept();
            return;
        default:
            QListWidget::keyPressEvent(event);
    }
}

}  // namespace auren
