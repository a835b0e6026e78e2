#include "AurenApp/StatusItem/WaveformIcon.hpp"

#include <QByteArray>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QPixmap>

namespace auren::WaveformIcon {

namespace {

// Seven bars of a sound wave, white on a dark round plate so that the icon
// shows on light and dark panels alike.
constexpr const char* waveformSVG = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">
<circle cx="12" cy="12" r="12" fill="#2b2f36"/>
<g stroke="#ffffff" stroke-width="2" stroke-linecap="round">
<line x1="5" y1="10.5" x2="5" y2="13.5"/>
<line x1="7.3" y1="8" x2="7.3" y2="16"/>
<line x1="9.6" y1="5.5" x2="9.6" y2="18.5"/>
<line x1="12" y1="8.5" x2="12" y2="15.5"/>
<line x1="14.4" y1="6.5" x2="14.4" y2="17.5"/>
<line x1="16.7" y1="9" x2="16.7" y2="15"/>
<line x1="19" y1="10.5" x2="19" y2="13.5"/>
</g>
</svg>)";

// The same bars drawn by hand, for a Qt without its SVG image plugin.
QPixmap drawnWaveform(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2b, 0x2f, 0x36));
    painter.drawEllipse(0, 0, size, size);
    QPen pen(Qt::white);
    pen.setWidthF(size / 12.0);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double heights[] = {3, 8, 13, 7, 11, 6, 3};
    for (int bar = 0; bar < 7; ++bar) {
        const double x = size * (5 + bar * 2.33) / 24.0;
        const double half = size * heights[bar] / 48.0;
        painter.drawLine(QPointF(x, size / 2.0 - half), QPointF(x, size / 2.0 + half));
    }
    return pixmap;
}

// The red dot of a recording meeting over the lower right quarter.
void drawRecordingDot(QPixmap& pixmap) {
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double size = pixmap.width() / pixmap.devicePixelRatio();
    const double diameter = size * 0.5;
    painter.setPen(QPen(QColor(0xff, 0xff, 0xff), size / 16.0));
    painter.setBrush(QColor(0xe0, 0x23, 0x1a));
    painter.drawEllipse(QRectF(size - diameter - size / 32.0, size - diameter - size / 32.0, diameter, diameter));
}

}  // namespace

QIcon make(bool recording) {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48}) {
        QPixmap pixmap;
        if (!pixmap.loadFromData(QByteArray(waveformSVG), "SVG")) {
            pixmap = drawnWaveform(size);
        } else {
            pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        if (recording) drawRecordingDot(pixmap);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace auren::WaveformIcon
