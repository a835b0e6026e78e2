/*
 * Overrides the row table's mouse and arrow-key handling, so that presses and drags do not reach
 * the base class's handlers, and passes other keys on to it.
 */
#include "AurenApp/Review/Speakers/SpeakerSidebarTable.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

namespace auren {

SpeakerSidebarTable::SpeakerSidebarTable(QWidget* parent) : TurnRowTable(parent) {}

void SpeakerSidebarTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    event->ignore();
}

void SpeakerSidebarTable::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }

void SpeakerSidebarTable::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void SpeakerSidebarTable::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        QScrollBar* bar = verticalScrollBar();
        // The scroll bar limits the value to its range, so a step at either end changes nothing.
        bar->setValue(bar->value() + (event->key() == Qt::Key_Down ? bar->singleStep() : -bar->singleStep()));
        return;
    }
    TurnRowTable::keyPressEvent(event);
}

}  // namespace auren
