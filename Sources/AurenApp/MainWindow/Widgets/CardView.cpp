/*
 * Paints a rounded card from the current palette, replacing the frame's own drawing.
 */
#include "AurenApp/MainWindow/Widgets/CardView.hpp"

#include <QPainter>
#include <QPen>

namespace auren {

CardView::CardView(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_StyledBackground, false);
}

void CardView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Mid));
    pen.setWidth(borderWidth);
    painter.setPen(pen);
    painter.setBrush(palette().color(QPalette::Base));
    // A stroke is centred on its path, so a 1 pixel border needs an inset of 0.5: a 100 pixel
    // width gives a path from 0.5 to 99.5, stroked from 0 to 100.
    const double inset = borderWidth / 2.0;
    painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius, cornerRadius);
}

}  // namespace auren
