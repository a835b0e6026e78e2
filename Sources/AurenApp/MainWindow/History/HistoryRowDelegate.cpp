/*
 * Draws the History rows straight from the model's roles: the style paints the cell's background
 * and selection, then a heading or a dictation's parts go on top. For a dictation, layout()
 * measures the texts and places the parts, and paintRecord() and paintBadge() draw into those
 * rectangles. Measuring and drawing must use the same fonts, so both take them from the font
 * helpers here. No state is kept between calls.
 */
#include "AurenApp/MainWindow/History/HistoryRowDelegate.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>

#include "AurenApp/MainWindow/History/HistoryRowsModel.hpp"
#include "AurenAppModel/MainWindow/History/HistoryRowText.hpp"

namespace auren {

namespace {

QFont scaled(const QFont& font, double factor, bool bold) {
    QFont made = font;
    made.setPointSizeF(font.pointSizeF() * factor);
    made.setBold(bold);
    return made;
}

// An option can come without a widget; the application's style then stands in.
QStyle* styleOf(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

}  // namespace

QColor HistoryRowDelegate::warningColor() { return QColor(0xff, 0x95, 0x00); }

QFont HistoryRowDelegate::headingFont(const QFont& font) { return scaled(font, 11.0 / 13.0, true); }

QFont HistoryRowDelegate::appFont(const QFont& font) {
    QFont made = font;
    made.setBold(true);
    return made;
}

// The family is the system's fixed-pitch font, but the size follows the list's font: 12 points
// there give 11 here.
QFont HistoryRowDelegate::timeFont(const QFont& font) {
    QFont made = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    made.setPointSizeF(font.pointSizeF() * 11.0 / 12.0);
    return made;
}

QFont HistoryRowDelegate::badgeFont(const QFont& font) { return scaled(font, 10.0 / 12.0, true); }

// Both heights are constants, so no text is measured here; layout() centres its two lines in the
// height instead.
QSize HistoryRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const bool heading = index.data(HistoryRowsModel::headingRole).toBool();
    return {option.rect.width(), heading ? headingHeight : recordHeight};
}

void HistoryRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The cell's own look (selection, focus) without its text.
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    // initStyleOption() has just put the display text in this copy; left there, the style would
    // draw it under the text painted below.
    cell.text.clear();
    cell.features &= ~QStyleOptionViewItem::HasDisplay;
    styleOf(option)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, option.widget);
    // The fonts, pens and clips set for this row must not reach the next one drawn with the same
    // painter.
    painter->save();
    if (index.data(HistoryRowsModel::headingRole).toBool()) {
        paintHeading(painter, option, index);
    } else {
        paintRecord(painter, option, index);
    }
    painter->restore();
}

void HistoryRowDelegate::paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    painter->setFont(headingFont(option.font));
    styleOf(option)->drawItemText(painter, option.rect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                  option.palette, true, index.data(Qt::DisplayRole).toString(),
                                  QPalette::PlaceholderText);
}

HistoryRowDelegate::Layout HistoryRowDelegate::layout(const QRect& cell, const QFont& font, const QModelIndex& index) {
    Layout made;
    const int left = cell.left() + inset;
    const int width = std::max(cell.width() - 2 * inset, 0);
    const QFontMetrics appMetrics(appFont(font));
    const QFontMetrics timeMetrics(timeFont(font));
    const QSize time = timeMetrics.size(Qt::TextSingleLine, index.data(HistoryRowsModel::timeRole).toString());
    const QVariant badgeWord = index.data(HistoryRowsModel::badgeRole);
    // A default QSize is -1 by -1 and so invalid: it marks a missing badge below and cannot win
    // the maximum taken for topHeight.
    QSize badge;
    made.compact = HistoryRowText::compact(cell.width());
    if (badgeWord.isValid()) {
        const QSize natural = QFontMetrics(badgeFont(font)).size(Qt::TextSingleLine, badgeWord.toString());
        // A word gets 5 pixels on either side and 1 above and below. The dot form keeps the word's
        // height, so the top line is as tall in both forms.
        badge = QSize(made.compact ? dotSize : natural.width() + 10, natural.height() + 2);
    }
    const int appNatural = appMetrics.size(Qt::TextSingleLine, index.data(Qt::DisplayRole).toString()).width();
    const int topHeight = std::max({appMetrics.height(), badge.height(), time.height()});
    made.previewText = preview(index.data(HistoryRowsModel::textRole).toString().toStdString(), font,
                               std::max(cell.width() - 2 * inset, 100), previewLines);
    const int previewHeight =
        QFontMetrics(font).boundingRect(0, 0, width, 2000, Qt::AlignLeft | Qt::TextWordWrap, made.previewText).height();
    // The two lines centred in the row, 2 pixels apart.
    const int top = cell.top() + (cell.height() - (topHeight + 2 + previewHeight)) / 2;
    // The width the app's name may not use: the badge and the time, each with a gap of 6 before
    // it. In a cell 300 wide, width is 288; a badge of 50 and a time of 40 make fixed 102, which
    // leaves the app at most 186. The floor of 1 below keeps its rectangle from turning empty or
    // negative.
    const int fixed = (badge.isValid() ? badge.width() + 6 : 0) + 6 + time.width();
    const int appWidth = std::max(std::min(appNatural, width - fixed), 1);
    made.app = QRect(left, top, appWidth, topHeight);
    if (badge.isValid()) {
        made.badge = QRect(QPoint(left + appWidth + 6, top + (topHeight - badge.height()) / 2), badge);
    }
    made.time = QRect(QPoint(left + width - time.width(), top + (topHeight - time.height()) / 2), time);
    made.preview = QRect(left, top + topHeight + 2, width, previewHeight);
    return made;
}

void HistoryRowDelegate::paintRecord(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
    const Layout parts = layout(option.rect, option.font, index);
    QStyle* const style = styleOf(option);
    // The clip cuts off a name wider than its rectangle. It has to end before the badge and the
    // time, which lie outside it, hence the inner save() and restore().
    painter->save();
    painter->setClipRect(parts.app);
    painter->setFont(appFont(option.font));
    style->drawItemText(painter, parts.app, Qt::AlignLeft | Qt::AlignVCenter, option.palette, true,
                        index.data(Qt::DisplayRole).toString(), QPalette::WindowText);
    painter->restore();
    if (!parts.badge.isEmpty()) paintBadge(painter, option, parts, index);
    painter->setFont(timeFont(option.font));
    style->drawItemText(painter, parts.time, Qt::AlignLeft | Qt::AlignVCenter, option.palette, true,
                        index.data(HistoryRowsModel::timeRole).toString(), QPalette::PlaceholderText);
    // Must be the font layout() was given, since previewText was cut and measured with it.
    painter->setFont(option.font);
    style->drawItemText(painter, parts.preview, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, option.palette,
                        true, parts.previewText, QPalette::PlaceholderText);
}

void HistoryRowDelegate::paintBadge(QPainter* painter, const QStyleOptionViewItem& option, const Layout& layout,
                                    const QModelIndex& index) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QColor full =
        index.data(HistoryRowsModel::warningRole).toBool() ? warningColor() : option.palette.color(QPalette::Highlight);
    const QRectF box(layout.badge);
    if (layout.compact) {
        // In this form the box is already 7 wide, so only the height is left to centre: 5 pixels
        // down in a box 17 tall.
        const QRectF dot(QPointF(box.left() + (box.width() - dotSize) / 2.0, box.top() + (box.height() - dotSize) / 2.0),
                         QSizeF(dotSize, dotSize));
        painter->setPen(Qt::NoPen);
        painter->setBrush(full);
        painter->drawEllipse(dot);
    } else {
        QColor tint = full;
        tint.setAlphaF(0.18);
        QPainterPath rounded;
        rounded.addRoundedRect(box, cornerRadius, cornerRadius);
        painter->fillPath(rounded, tint);
        painter->setPen(full);
        painter->setFont(badgeFont(option.font));
        painter->drawText(layout.badge, Qt::AlignCenter, index.data(HistoryRowsModel::badgeRole).toString());
    }
    painter->restore();
}

QString HistoryRowDelegate::preview(const std::string& text, const QFont& font, int width, int lines) {
    QString plain = QString::fromStdString(text);
    plain.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (width <= 0 || lines <= 0) return plain;
    QTextLayout layout(plain, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int shownLines = 0;
    int lastStart = 0;
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // One line past the limit is created only to learn that text is left over. It is not
        // counted, so lastStart stays at the start of the last line shown.
        if (shownLines == lines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        ++shownLines;
    }
    layout.endLayout();
    if (!more) return plain;
    const QFontMetrics metrics(font);
    // All the text from the last line's start goes in, so the ellipsis falls where that line fills
    // up. If the second of two lines starts at 40, the first 40 characters stay as they are and
    // the rest is cut to one line.
    const QString last = metrics.elidedText(plain.mid(lastStart), Qt::ElideRight, width);
    // A break inside a word leaves no space at this point; the zero-width space added below lets
    // the drawn text wrap there again.
    QString shown = plain.left(lastStart);
    // A line that ends the text shown before the cut keeps its own break.
    if (!shown.isEmpty() && !shown.endsWith(QLatin1Char(' '))) shown += QChar(0x200B);
    return shown + last;
}

}  // namespace auren
