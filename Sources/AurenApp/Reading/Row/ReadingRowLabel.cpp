/*
 * Paints the label's text itself, shortened to the current width at each paint, in place of
 * QLabel's own drawing.
 */
#include "AurenApp/Reading/Row/ReadingRowLabel.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace auren {

ReadingRowLabel::ReadingRowLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// A minimum width of 0 lets a layout squeeze the label; the height stays QLabel's, so the line is
// not cut.
QSize ReadingRowLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ReadingRowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), shown,
                          foregroundRole());
}

}  // namespace auren
