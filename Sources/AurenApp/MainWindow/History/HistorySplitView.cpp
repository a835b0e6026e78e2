/*
 * Reports the user's drags of the divider through two callbacks. The handle made by createHandle()
 * turns presses and releases of the left button into dragStarted() and dragEnded(), and the latter
 * compares the first column's width with the one noted at the press.
 */
#include "AurenApp/MainWindow/History/HistorySplitView.hpp"

#include <QMouseEvent>
#include <QSplitterHandle>

namespace auren {

// The divider, telling its split view where a drag starts and ends.
class HistorySplitHandle : public QSplitterHandle {
public:
    HistorySplitHandle(Qt::Orientation orientation, HistorySplitView* split)
        : QSplitterHandle(orientation, split), split_(split) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) split_->dragStarted();
        QSplitterHandle::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base class goes first, so its handling of the release is done before dragEnded()
        // reads the width.
        QSplitterHandle::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton) split_->dragEnded();
    }

private:
    HistorySplitView* split_;
};

HistorySplitView::HistorySplitView(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
    setHandleWidth(1);
    setChildrenCollapsible(false);
}

HistorySplitView::~HistorySplitView() = default;

QSplitterHandle* HistorySplitView::createHandle() { return new HistorySplitHandle(orientation(), this); }

int HistorySplitView::firstColumnWidth() const {
    if (count() == 0 || widget(0)->isHidden()) return -1;
    return widget(0)->width();
}

void HistorySplitView::dragStarted() {
    pressed_ = true;
    widthAtPress_ = firstColumnWidth();
    if (onDragging) onDragging(true);
}

void HistorySplitView::dragEnded() {
    // A release with no press noted reports nothing.
    if (!pressed_) return;
    pressed_ = false;
    // Pressed at 240 and released at 300, this calls onDividerDragged; released at 240 again, only
    // onDragging(false) follows.
    if (firstColumnWidth() != widthAtPress_ && onDividerDragged) onDividerDragged();
    if (onDragging) onDragging(false);
}

}  // namespace auren
