/*
 * Keeps the content widget as high as the viewport and at least as wide, leaving only sideways
 * scrolling. Both the area's own resizes and those of its viewport lead to the same fitting step.
 */
#include "AurenApp/MainWindow/Widgets/SidewaysScrollArea.hpp"

#include <algorithm>

#include <QEvent>
#include <QResizeEvent>

namespace auren {

SidewaysScrollArea::SidewaysScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Leaves the widget's size to fitWidget(); otherwise QScrollArea would resize it too.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void SidewaysScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitWidget();
}

bool SidewaysScrollArea::viewportEvent(QEvent* event) {
    // The horizontal scroll bar coming or going changes the visible height.
    if (event->type() == QEvent::Resize) fitWidget();
    return QScrollArea::viewportEvent(event);
}

void SidewaysScrollArea::fitWidget() {
    QWidget* content = widget();
    if (content == nullptr) return;
    // With a minimum width of 480, a viewport 300 wide gives 480 and scrolls, while one 600 wide
    // gives 600.
    const QSize fitted(std::max(viewport()->width(), content->minimumWidth()), viewport()->height());
    if (content->size() != fitted) content->resize(fitted);
}

}  // namespace auren
