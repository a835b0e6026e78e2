/*
 * Paints the assistant's status marks on a transparent pixmap and gives each its spoken name. Each
 * call paints anew, and colours taken from the palette are those at the time of the call, so a
 * later palette change shows only after another call. The two switches cover the same marks; a new
 * mark needs a case in both.
 */
#include "AurenApp/Setup/SetupAssistantMarks.hpp"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace auren::SetupAssistantMarks {

QPixmap pixmap(SetupAssistantPage::Mark mark, int size, const QPalette& palette) {
    QPixmap drawn(size, size);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything on a 24 by 24 grid.
    painter.scale(size / 24.0, size / 24.0);
    // At size 18 the scale is 0.75, so this circle of 19 units comes out 14.25 pixels wide.
    const QRectF circle(2.5, 2.5, 19, 19);
    switch (mark) {
    case SetupAssistantPage::Mark::done: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x2e, 0x9d, 0x4f));
        painter.drawEllipse(circle);
        QPen check(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(check);
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(7.5, 12.3);
        path.lineTo(10.7, 15.5);
        path.lineTo(16.5, 8.8);
        painter.drawPath(path);
        break;
    }
    case SetupAssistantPage::Mark::pending: {
        QPen dashed(palette.color(QPalette::PlaceholderText), 2.0, Qt::CustomDashLine, Qt::FlatCap);
        // Dash lengths count in pen widths: with a pen of 2 they are 3.2 units drawn and 2.8 left
        // open, about nine dashes round the circle.
        dashed.setDashPattern({1.6, 1.4});
        painter.setPen(dashed);
        painter.setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path is drawn in to 18 units across; with the pen it
        // spans 2 to 22 on the grid.
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    case SetupAssistantPage::Mark::problem: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd9, 0x7a, 0x0b));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12, 7), QPointF(12, 13));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(12, 16.8), 1.4, 1.4);
        break;
    }
    case SetupAssistantPage::Mark::off: {
        QColor tertiary = palette.color(QPalette::PlaceholderText);
        tertiary.setAlphaF(0.6F);
        painter.setPen(QPen(tertiary, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    }
    }
    return drawn;
}

QString spoken(SetupAssistantPage::Mark mark) {
    switch (mark) {
    case SetupAssistantPage::Mark::done: return QStringLiteral("Done");
    case SetupAssistantPage::Mark::pending: return QStringLiteral("Under way");
    case SetupAssistantPage::Mark::problem: return QStringLiteral("Needs attention");
    case SetupAssistantPage::Mark::off: return QStringLiteral("Off");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

}  // namespace auren::SetupAssistantMarks
