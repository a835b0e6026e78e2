/*
 * Shows read-only text, scrolls a passage into view and reports the user's own scrolling. Scroll
 * bar, wheel and navigation keys report through userScrolled(), while reveal() uses setValue, so
 * following a passage doesn't count as the user's move. Passages are document positions, checked
 * by contains() before a cursor is placed.
 */
#include "AurenApp/Reading/Section/ReadingTextView.hpp"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace auren {

ReadingTextView::ReadingTextView(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setAcceptRichText(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QTextEdit::WidgetWidth);
    // The scroll bar's own steps and drags are the user's; setValue from
    // code raises neither.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction) userScrolled();
    });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { userScrolled(); });
}

bool ReadingTextView::isPlain(Qt::KeyboardModifiers modifiers) {
    // Arrows can carry the keypad modifier, so it is ignored; Shift+Left is not plain and still
    // reaches the text's selection.
    return (modifiers & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool ReadingTextView::contains(std::int64_t location, std::int64_t length) const {
    // The document's last position is the end of its last paragraph.
    const std::int64_t end = document()->characterCount() - 1;
    // Subtracting avoids the overflow `location + length` could have. With 11 characters `end` is
    // 10: location 4 takes length 6, not 7.
    return location >= 0 && length >= 0 && location <= end && length <= end - location;
}

std::optional<QRect> ReadingTextView::passageRect(std::int64_t location, std::int64_t length) const {
    // This check also keeps the casts to int below in range.
    if (!contains(location, length)) return std::nullopt;
    QTextCursor start(document());
    start.setPosition(static_cast<int>(location));
    QTextCursor end(document());
    end.setPosition(static_cast<int>(location + length));
    const QRect first = cursorRect(start);
    const QRect last = cursorRect(end);
    // cursorRect is in the viewport's coordinates: add the scrolled offset.
    const int scrolled = verticalScrollBar()->value();
    QRect passage = first.united(last);
    passage.translate(0, scrolled);
    return passage;
}

void ReadingTextView::reveal(std::int64_t location, std::int64_t length) {
    const std::optional<QRect> passage = passageRect(location, length);
    if (!passage) return;
    const double visibleTop = verticalScrollBar()->value();
    const double height = viewport()->height();
    const double top = passage->top();
    const double bottom = passage->bottom();
    // A passage already inside the band leaves the view still, so the text doesn't jump at each
    // call.
    if (top >= visibleTop + bandTop * height && bottom <= visibleTop + bandBottom * height) return;
    // Near the start of the text the target would be negative; setValue itself limits the other
    // end.
    const double target = std::max(0.0, top - revealAt * height);
    verticalScrollBar()->setValue(static_cast<int>(std::lround(target)));
}

void ReadingTextView::keyPressEvent(QKeyEvent* event) {
    const bool plain = isPlain(event->modifiers());
    if (plain && event->key() == Qt::Key_Space) {
        // Space is consumed even without a handler, so it never scrolls the text.
        if (onSpace) onSpace();
        event->accept();
        return;
    }
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        if (onArrow) onArrow(event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
            userScrolled();
            break;
        default:
            break;
    }
    QTextEdit::keyPressEvent(event);
}

void ReadingTextView::wheelEvent(QWheelEvent* event) {
    const bool moved = !event->angleDelta().isNull() || !event->pixelDelta().isNull();
    if (event->phase() != Qt::ScrollMomentum && moved) userScrolled();
    QTextEdit::wheelEvent(event);
}

// One gesture may report twice, since the base class can move the scroll bar by an action that the
// constructor's connection reports too; `onUserScroll` must bear repeats.
void ReadingTextView::userScrolled() const {
    if (onUserScroll) onUserScroll();
}

}  // namespace auren
