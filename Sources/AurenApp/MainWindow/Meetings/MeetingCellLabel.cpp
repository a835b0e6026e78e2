/*
 * Draws a label's text itself so that it can be shortened to the current width at each paint,
 * while text() keeps the full string. The foreground role carries the colour: the setters choose
 * it and paintEvent reads it.
 */
#include "AurenApp/MainWindow/Meetings/MeetingCellLabel.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

namespace auren {

MeetingCellLabel::MeetingCellLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 12.0 / 13.0);
    setFont(small);
    setForegroundRole(QPalette::PlaceholderText);
    // The ignored width lets the column, not the text, decide how wide the label is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

MeetingCellLabel::~MeetingCellLabel() = default;

void MeetingCellLabel::setEmphasized(bool emphasized) {
    if (emphasized == emphasized_) return;
    emphasized_ = emphasized;
    setForegroundRole(emphasized ? QPalette::HighlightedText : normalRole_);
    update();
}

void MeetingCellLabel::setNormalRole(QPalette::ColorRole role) {
    normalRole_ = role;
    // While emphasized the new role is only stored; setEmphasized(false) applies it later.
    if (!emphasized_) setForegroundRole(role);
    update();
}

QString MeetingCellLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

// Zero width lets the cell become narrower than its text.
QSize MeetingCellLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void MeetingCellLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, shownText());
}

}  // namespace auren
