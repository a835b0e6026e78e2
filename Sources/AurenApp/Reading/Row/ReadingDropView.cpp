/*
 * Sorts dragged data into files, links or text, paints the highlight, and hands drops and the
 * share key to callbacks set from outside. A drag is judged once, on entry; highlighted_ carries
 * that answer through the moves until a leave or a drop clears it. The share key takes two steps:
 * the shortcut override runs the callback, and shareKeyTaken_ tells the key press that follows to
 * do nothing more.
 */
#include "AurenApp/Reading/Row/ReadingDropView.hpp"

#include <QColor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPen>
#include <QUrl>

namespace auren {

ReadingDropView::ReadingDropView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

ReadingDropView::~ReadingDropView() = default;

ReadingDropView::Items ReadingDropView::items(const QMimeData& data) {
    Items items;
    if (data.hasUrls()) {
        for (const QUrl& url : data.urls()) {
            // One local file and one web address dragged together give one entry in each list; an
            // invalid URL goes into neither.
            if (url.isLocalFile())
                items.files.push_back(url.toLocalFile().toStdString());
            else if (url.isValid() && !url.isEmpty())
                items.links.push_back(url.toString().toStdString());
        }
    }
    // Checked after the loop, so URLs that were all skipped still leave the text as a fallback.
    // Empty text leaves the optional unset.
    if (items.files.empty() && items.links.empty() && data.hasText() && !data.text().isEmpty())
        items.text = data.text().toStdString();
    return items;
}

bool ReadingDropView::isShareKey(const QKeyEvent& event) {
    constexpr Qt::KeyboardModifiers counted =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Equality on the masked bits refuses Ctrl+Shift+Alt+S, while a bit outside the mask, such as
    // the keypad's, changes nothing.
    return (event.modifiers() & counted) == (Qt::ShiftModifier | Qt::ControlModifier) && event.key() == Qt::Key_S;
}

bool ReadingDropView::event(QEvent* event) {
    // A key the focused view does not take reaches the views around it as a
    // shortcut override before the window's shortcuts see it: this is where
    // the share key goes first.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (isShareKey(*key) && onShareKey && onShareKey()) {
            shareKeyTaken_ = true;
            key->accept();
            return true;
        }
        // Another key, or a callback that answered false, clears the mark, so that it cannot
        // swallow a later press.
        shareKeyTaken_ = false;
    }
    return QWidget::event(event);
}

void ReadingDropView::keyPressEvent(QKeyEvent* event) {
    if (shareKeyTaken_ && isShareKey(*event)) {
        shareKeyTaken_ = false;
        event->accept();
        return;
    }
    shareKeyTaken_ = false;
    QWidget::keyPressEvent(event);
}

void ReadingDropView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    update();
}

void ReadingDropView::dragEnterEvent(QDragEnterEvent* event) {
    const QMimeData* data = event->mimeData();
    // With no data or no callback the drag is refused.
    setHighlighted(data != nullptr && accepts && accepts(*data));
    if (highlighted_) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ReadingDropView::dragMoveEvent(QDragMoveEvent* event) {
    if (highlighted_) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ReadingDropView::dragLeaveEvent(QDragLeaveEvent* event) {
    setHighlighted(false);
    event->accept();
}

void ReadingDropView::dropEvent(QDropEvent* event) {
    // Cleared before onDrop runs, so the highlight ends whatever the callback answers.
    setHighlighted(false);
    const QMimeData* data = event->mimeData();
    if (data != nullptr && onDrop && onDrop(*data)) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ReadingDropView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!highlighted_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on this path: 2 pixels wide at inset 6, it covers 5 to 7 pixels from the
    // edge.
    const QRectF frame = QRectF(rect()).adjusted(highlightInset, highlightInset, -highlightInset, -highlightInset);
    QPainterPath path;
    path.addRoundedRect(frame, highlightRadius, highlightRadius);
    QColor accent = palette().color(QPalette::Highlight);
    QColor fill = accent;
    fill.setAlphaF(static_cast<float>(highlightFillAlpha));
    painter.fillPath(path, fill);
    // The pattern below comes out as 6 / 2 = 3 on and 4 / 2 = 2 off.
    QPen pen(accent, highlightLineWidth);
    // Qt counts dashes in pen widths.
    pen.setDashPattern({dashOn / highlightLineWidth, dashOff / highlightLineWidth});
    pen.setDashOffset(0);
    painter.strokePath(path, pen);
}

}  // namespace auren
