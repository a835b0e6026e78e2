/*
 * Puts the given row into a padded layout, which makes it a child of this widget, and paints the
 * frame behind it.
 */
#include "AurenApp/Review/Window/PlaybackBarView.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace auren {

PlaybackBarView::PlaybackBarView(QWidget* row, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 10, 6);
    layout->addWidget(row);
    setAccessibleName(QStringLiteral("Playback"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void PlaybackBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    // A one-pixel pen centred on this path covers whole pixels: at width 100 the path runs from
    // 0.5 to 99.5 and the stroke from 0 to 100.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(path);
}

}  // namespace auren
