#include "AurenApp/Keyboard/EscapeFilter.hpp"

#include <utility>

#include <QKeyEvent>
#include <QWidget>

#include "AurenApp/Keyboard/AppKeyboard.hpp"

namespace auren {

EscapeFilter::EscapeFilter(std::function<bool()> isDictating) : isDictating_(std::move(isDictating)) {}

EscapeFilter::~EscapeFilter() = default;

bool EscapeFilter::eventFilter(QObject* watched, QEvent* event) {
    // A key press passed on reaches the filter again at each widget it
    // climbs to; the decision reads only the application's state, so it
    // stays the same on the way up.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* const key = static_cast<QKeyEvent*>(event);
        // A key sent to a pop-up (a menu, a combo box's list) is the pop-up's,
        // also when the shortcut check before the press has already closed
        // it (a combo box's list closes on Escape there).
        const QWidget* const window = static_cast<QWidget*>(watched)->window();
        if (window != nullptr && window->windowType() == Qt::Popup) return QObject::eventFilter(watched, event);
        if (key->key() == Qt::Key_Escape && AppKeyboard::closeOnEscape(*key, isDictating_)) return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace auren
