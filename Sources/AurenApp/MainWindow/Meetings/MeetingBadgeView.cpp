/*
 * Paints a badge as a rounded fill with centred text, using QLabel for the text, font and basic
 * size but not for the drawing. The kind is fixed at construction and the emphasized flag can
 * change later; both colours are worked out from these two at each paint, so a palette change
 * needs no cache refreshed. The padding in sizeHint must stay in step with the insets in
 * paintEvent.
 */
#include "AurenApp/MainWindow/Meetings/MeetingBadgeView.hpp"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace auren {

namespace {

// The fixed colours of the kinds that the palette has no role for.
const QColor badgeRed(255, 59, 48);
const QColor badgeOrange(255, 149, 0);

}  // namespace

MeetingBadgeView::MeetingBadgeView(const MeetingListBadge& badge, QWidget* parent)
    : QLabel(parent), kind_(badge.kind) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    QFont small = font();
    // Scales the inherited font, so a 13 point list font gives a 10 point badge.
    small.setPointSizeF(small.pointSizeF() * 10.0 / 13.0);
    small.setWeight(QFont::DemiBold);
    setFont(small);
    const QString text = QString::fromStdString(badge.text);
    setText(text);
    setToolTip(text);
    setAccessibleName(text);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MeetingBadgeView::~MeetingBadgeView() = default;

void MeetingBadgeView::setEmphasized(bool emphasized) {
    if (emphasized == emphasized_) return;
    emphasized_ = emphasized;
    update();
}

QColor MeetingBadgeView::colour() const {
    // Emphasis overrides the kind, and since fillColour starts from this colour, the fill turns
    // white as well.
    if (emphasized_) return Qt::white;
    switch (kind_) {
        case MeetingListBadge::Kind::live: return badgeRed;
        case MeetingListBadge::Kind::paused: return badgeOrange;
        case MeetingListBadge::Kind::progress: return palette().color(QPalette::Highlight);
        case MeetingListBadge::Kind::warning: return badgeOrange;
        case MeetingListBadge::Kind::note: return palette().color(QPalette::PlaceholderText);
    }
    return palette().color(QPalette::PlaceholderText);
}

QColor MeetingBadgeView::fillColour() const {
    QColor fill = colour();
    fill.setAlphaF(static_cast<float>(emphasized_ ? emphasizedFillAlpha : fillAlpha));
    return fill;
}

// For text 40 pixels wide the badge is 54, which gives a fill of 50 and text room of 44, so the
// text is not cut at its natural size.
QSize MeetingBadgeView::sizeHint() const { return QLabel::sizeHint() + QSize(14, 2); }

// Equal to the full hint, so a layout does not shrink the badge below its text.
QSize MeetingBadgeView::minimumSizeHint() const { return sizeHint(); }

void MeetingBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF fill = QRectF(rect()).adjusted(2, 0, -2, 0);
    QPainterPath rounded;
    rounded.addRoundedRect(fill, 4, 4);
    painter.fillPath(rounded, fillColour());
    painter.setPen(colour());
    painter.setFont(font());
    const QFontMetricsF metrics(font(), this);
    // Clamped at zero because a badge narrower than 10 pixels would otherwise give a negative
    // width.
    const qreal available = std::max<qreal>(0, rect().width() - 10);
    const qreal natural = metrics.horizontalAdvance(text());
    const QString shown = natural <= available ? text() : metrics.elidedText(text(), Qt::ElideRight, available);
    QRectF textRect(0, 0, std::min(natural, available), rect().height());
    textRect.moveCenter(QRectF(rect()).center());
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

}  // namespace auren
