/*
 * Reports scrolling by hand through one callback, once for a wheel event and once for each scroll
 * bar action outside it.
 */
#include "AurenApp/Review/TurnList/TurnScrollView.hpp"

#include <QScrollBar>
#include <QWheelEvent>

namespace auren {

TurnScrollView::TurnScrollView(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::StyledPanel);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int) { userScrolled(); });
}

void TurnScrollView::wheelEvent(QWheelEvent* event) {
    // Has to come before the flag is set, which would silence it.
    userScrolled();
    inWheel_ = true;
    QAbstractScrollArea::wheelEvent(event);
    inWheel_ = false;
}

void TurnScrollView::userScrolled() {
    if (!inWheel_ && onUserScroll) onUserScroll();
}

}  // namespace auren
