#pragma once

#include <string>

#include <QColor>
#include <QFont>
#include <QRect>
#include <QStyledItemDelegate>

namespace auren {

// Paints the rows of the History list from HistoryRowsModel's roles; no row
// holds a widget. A day heading: its title, small, bold and secondary. A
// dictation: a top line of its app (semibold, cut at the end when short of
// room), its badge and its time (never squeezed), over a preview of its text
// with line breaks made spaces, at most two lines cut at the end. The badge
// is a short word in a tinted box with rounded corners, in orange for a
// warning, else in the palette's accent colour (Highlight); below
// HistoryRowText::compactWidth it is a dot 7 pixels across.
class HistoryRowDelegate final : public QStyledItemDelegate {
public:
    static constexpr int inset = 6;
    static constexpr int previewLines = 2;
    static constexpr int dotSize = 7;
    static constexpr double cornerRadius = 4;
    static constexpr int headingHeight = 26;
    static constexpr int recordHeight = 66;

    // Where the parts of a dictation's row go in `cell`.
    struct Layout {
        QRect app;
        // Empty when the dictation has no badge.
        QRect badge;
        bool compact = false;
        QRect time;
        QRect preview;
        QString previewText;
    };

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static Layout layout(const QRect& cell, const QFont& font, const QModelIndex& index);
    // The preview: `text` with each line feed a space, cut with "…" to what
    // `lines` lines of `width` pixels in `font` hold.
    static QString preview(const std::string& text, const QFont& font, int width, int lines);
    static QColor warningColor();
    static QFont headingFont(const QFont& font);
    static QFont appFont(const QFont& font);
    static QFont timeFont(const QFont& font);
    static QFont badgeFont(const QFont& font);

private:
    static void paintHeading(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    static void paintRecord(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
    static void paintBadge(QPainter* painter, const QStyleOptionViewItem& option, const Layout& layout,
                           const QModelIndex& index);
};

}  // namespace auren
