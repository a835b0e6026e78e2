/*
 * Filters a window's events from a child object, so the watch is deleted along with the window,
 * and reports a Hide event unless the window is minimised at that moment.
 */
#include "AurenApp/Reading/Section/ReadingWindowWatch.hpp"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace auren {

ReadingWindowWatch::ReadingWindowWatch(QObject* window, std::function<void()> onClosed)
    : QObject(window), onClosed_(std::move(onClosed)) {
    window->installEventFilter(this);
}

bool ReadingWindowWatch::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) {
        const auto* window = qobject_cast<QWidget*>(watched);
        if (window != nullptr && !window->isMinimized() && onClosed_) onClosed_();
    }
    // The base class's answer is returned, so the event still reaches the window.
    return QObject::eventFilter(watched, event);
}

}  // namespace auren
