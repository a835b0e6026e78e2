/*
 * Sizes the content widget by hand whenever the area or its viewport is resized, so that it fills
 * the visible space but never shrinks below its least size.
 */
#include "AurenApp/MainWindow/Widgets/FittingScrollArea.hpp"

#include <algorithm>

#include <QEvent>
#include <QLayout>
#include <QResizeEvent>

namespace auren {

FittingScrollArea::FittingScrollArea(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    // Must stay off: with it on, QScrollArea would size the widget itself and compete with
    // fitWidget.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

int FittingScrollArea::leastHeight(int width) const {
    const QWidget* content = widget();
    if (content == nullptr) return 0;
    int least = content->minimumSizeHint().height();
    // With wrapping content the height depends on the width, so the layout's answer for this width
    // replaces the general size hint.
    if (QLayout* layout = content->layout(); layout != nullptr && layout->hasHeightForWidth()) {
        least = layout->minimumHeightForWidth(width);
    }
    return std::max({least, content->minimumHeight(), 0});
}

void FittingScrollArea::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitWidget();
}

bool FittingScrollArea::viewportEvent(QEvent* event) {
    // A scroll bar coming or going changes the visible size.
    if (event->type() == QEvent::Resize) fitWidget();
    return QScrollArea::viewportEvent(event);
}

void FittingScrollArea::fitWidget() {
    QWidget* content = widget();
    if (content == nullptr) return;
    // The width is settled first because the least height depends on it. A 300 by 200 viewport
    // with content at least 400 wide and 250 high gives 400 by 250, so both directions scroll.
    const int width = std::max(viewport()->width(), content->minimumWidth());
    const QSize fitted(width, std::max(viewport()->height(), leastHeight(width)));
    if (content->size() != fitted) content->resize(fitted);
}

}  // namespace auren
