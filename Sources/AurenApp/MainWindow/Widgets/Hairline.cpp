/*
 * Draws a fixed-height separator by filling the whole widget with one palette colour, read at each
 * paint; hairline() is a shorthand for creating one.
 */
#include "AurenApp/MainWindow/Widgets/Hairline.hpp"

#include <QPainter>
#include <QSizePolicy>

namespace auren {

Hairline::Hairline(QWidget* parent) : QWidget(parent) {
    setFixedHeight(thickness);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Hairline::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Mid));
}

Hairline* hairline(QWidget* parent) { return new Hairline(parent); }

}  // namespace auren
