/*
 * Turns an optional word and a warning flag into a small painted badge. show() and setCompact()
 * store the state, then ask for a new layout and a repaint. sizeHint() and paintEvent() read the
 * same compact flag, text and dot size, so a change to one form of the badge has to be made in
 * both.
 */
#include "AurenApp/MainWindow/History/BadgeLabel.hpp"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace auren {

BadgeLabel::BadgeLabel() : QLabel(nullptr) {
    QFont badgeFont = font();
    badgeFont.setPointSizeF(badgeFont.pointSizeF() * 10.0 / 12.0);
    badgeFont.setBold(true);
    setFont(badgeFont);
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // An explicit hide keeps the badge from appearing along with its parent before show() has
    // given it a word.
    QLabel::hide();
}

BadgeLabel::~BadgeLabel() = default;

QColor BadgeLabel::warningColor() { return QColor(0xff, 0x95, 0x00); }

QColor BadgeLabel::color() const { return warning_ ? warningColor() : palette().color(QPalette::Highlight); }

void BadgeLabel::show(const std::optional<std::string>& text, bool warning) {
    warning_ = warning;
    const QString word = text ? QString::fromStdString(*text) : QString();
    setText(word);
    setToolTip(word);
    // Only an absent text hides the badge; a present but empty one leaves it visible.
    setVisible(text.has_value());
    updateGeometry();
    update();
}

void BadgeLabel::setCompact(bool compact) {
    if (compact == compact_) return;
    compact_ = compact;
    updateGeometry();
    update();
}

QSize BadgeLabel::sizeHint() const {
    const QSize natural = fontMetrics().size(Qt::TextSingleLine, text());
    const QSize size(natural.width() + 10, natural.height() + 2);
    // A word of 30 by 14 pixels asks for 40 by 16; compact, it asks for 7 by 16, so the height
    // stays the same.
    return compact_ ? QSize(dotSize, size.height()) : size;
}

QSize BadgeLabel::minimumSizeHint() const { return sizeHint(); }

void BadgeLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor full = color();
    if (compact_) {
        const QRectF dot(QPointF((width() - dotSize) / 2.0, (height() - dotSize) / 2.0), QSizeF(dotSize, dotSize));
        painter.setPen(Qt::NoPen);
        painter.setBrush(full);
        painter.drawEllipse(dot);
        return;
    }
    QColor tint = full;
    tint.setAlphaF(0.18);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(box, tint);
    painter.setPen(full);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace auren
