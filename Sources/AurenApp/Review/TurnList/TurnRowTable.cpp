/*
 * Stacks rows of differing heights and keeps widgets only for those in view. The source gives the
 * row count and heights, which are summed into running tops; hit tests, painting, scrolling and
 * cell placement read those tops, so they have to be current before rows are laid out. Scrolls,
 * resizes and reloads lead to one layout pass, which pools the cells that left the view and asks
 * the source for those coming in. Mouse and keys change the selection, which the source is told
 * of.
 */
#include "AurenApp/Review/TurnList/TurnRowTable.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <utility>

#include "AurenAppModel/Review/TurnList/TurnRowHeights.hpp"
#include "AurenAppModel/Review/TurnList/TurnRowSource.hpp"

namespace auren {

namespace {

constexpr const char* turnRowIdentifierProperty = "turnRowCellIdentifier";

}  // namespace

TurnRowTable::TurnRowTable(QWidget* parent) : TurnScrollView(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    // Even without rows the tops hold one entry, the total height 0, so tops_.back() is valid
    // before a source is set.
    tops_.push_back(0);
    liveResizeQuiet_.setSingleShot(true);
    liveResizeQuiet_.setInterval(liveResizeQuietMilliseconds);
    connect(&liveResizeQuiet_, &QTimer::timeout, this, [this] {
        // After a lone resize the timer runs out with inLiveResize_ false and nothing is told; one
        // held by beginLiveResize outlasts the timer and waits for endLiveResize.
        if (inLiveResize_ && !liveResizeHeld_) finishLiveResize();
    });
}

TurnRowTable::~TurnRowTable() = default;

void TurnRowTable::setSource(TurnRowSource* source) {
    source_ = source;
    reloadData();
}

int TurnRowTable::columnWidth() const { return std::max(minimumColumnWidth_, viewport()->width()); }

void TurnRowTable::setMinimumColumnWidth(int width) {
    if (width == minimumColumnWidth_) return;
    minimumColumnWidth_ = width;
    recomputeTops();
    layoutRows();
}

// All cells go back to the pool first, while their row numbers still mean the old rows, and the
// layout at the end can hand them out again.
void TurnRowTable::reloadData() {
    while (!cells_.empty()) recycle(cells_.begin()->first);
    const int count = source_ ? std::max(0, source_->numberOfRows()) : 0;
    heights_.assign(static_cast<std::size_t>(count), 0);
    for (int row = 0; row < count; ++row) heights_[static_cast<std::size_t>(row)] = source_->heightOfRow(row);
    recomputeTops();
    std::set<int> kept;
    // Selected rows past the new end are dropped: {2, 5} becomes {2} when 4 rows remain. If the
    // source is told of this, heights and tops already describe the new rows.
    for (int row : selection_) {
        if (row < count) kept.insert(row);
    }
    if (kept != selection_) selectionChanged(std::move(kept));
    if (anchor_ >= count) anchor_ = -1;
    if (cursorRow_ >= count) cursorRow_ = -1;
    updateScrollRange();
    layoutRows();
}

void TurnRowTable::reloadRows(const std::set<int>& rows) {
    std::vector<QWidget*> reloaded;
    for (int row : rows) {
        if (const auto found = cells_.find(row); found != cells_.end()) {
            reloaded.push_back(found->second);
            // Still shown and last in its pool, the cell is the first dequeueCell returns for its
            // identifier, so the same widget can retake the row without flicker.
            recycle(row, true);
            viewForRow(row, true);
        }
    }
    if (reloaded.empty()) return;
    // A reloaded cell its source did not take again leaves the view.
    for (auto& [identifier, kept] : reusable_) {
        for (QWidget* cell : kept) {
            if (std::find(reloaded.begin(), reloaded.end(), cell) != reloaded.end()) cell->hide();
        }
    }
    layoutRows();
}

void TurnRowTable::noteHeightsChanged(const std::set<int>& rows) {
    if (!source_) return;
    bool changed = false;
    for (int row : rows) {
        if (row < 0 || row >= numberOfRows()) continue;
        const int height = source_->heightOfRow(row);
        changed = changed || height != heights_[static_cast<std::size_t>(row)];
        heights_[static_cast<std::size_t>(row)] = height;
    }
    if (!changed) return;
    recomputeTops();
    updateScrollRange();
    layoutRows();
}

void TurnRowTable::noteAllHeightsChanged() {
    std::set<int> all;
    for (int row = 0; row < numberOfRows(); ++row) all.insert(all.end(), row);
    noteHeightsChanged(all);
}

// An existing cell is returned without a call to the source and without being moved; layoutRows
// places it. A new one is entered in both maps, placed, styled and shown here.
QWidget* TurnRowTable::viewForRow(int row, bool make) {
    if (const auto found = cells_.find(row); found != cells_.end()) return found->second;
    if (!make || !source_ || row < 0 || row >= numberOfRows()) return nullptr;
    ++cellsAsked_;
    QWidget* cell = source_->viewForRow(*this, row);
    if (!cell) return nullptr;
    if (cell->parentWidget() != viewport()) cell->setParent(viewport());
    cells_[row] = cell;
    rowOfCell_[cell] = row;
    // Viewport coordinates: a row whose top is 300 lies at 260 when scrolled by 40. The height
    // leaves out the spacing that rectOfRow includes.
    const QRect geometry(0, rectOfRow(row).top() - verticalScrollBar()->value(), columnWidth(),
                         heights_[static_cast<std::size_t>(row)]);
    if (cell->geometry() != geometry) cell->setGeometry(geometry);
    styleCell(cell, selection_.count(row) != 0 && hasFocus());
    if (cell->isHidden()) cell->show();
    return cell;
}

// The cell leaves the pool here and is in neither map until the source returns it to viewForRow,
// which tracks it again.
QWidget* TurnRowTable::dequeueCell(const QString& identifier) {
    const auto found = reusable_.find(identifier);
    if (found == reusable_.end() || found->second.empty()) return nullptr;
    QWidget* cell = found->second.back();
    found->second.pop_back();
    return cell;
}

void TurnRowTable::setCellIdentifier(QWidget* cell, const QString& identifier) {
    cell->setProperty(turnRowIdentifierProperty, identifier);
}

int TurnRowTable::rowOfView(const QWidget* widget) const {
    for (const QWidget* at = widget; at != nullptr && at != viewport(); at = at->parentWidget()) {
        if (const auto found = rowOfCell_.find(at); found != rowOfCell_.end()) return found->second;
    }
    return -1;
}

QRect TurnRowTable::rectOfRow(int row) const {
    if (row < 0 || row >= numberOfRows()) return {};
    const auto at = static_cast<std::size_t>(row);
    return QRect(0, tops_[at], columnWidth(), tops_[at + 1] - tops_[at]);
}

int TurnRowTable::rowAt(QPoint point) const {
    if (point.y() < 0 || point.x() < 0 || point.x() >= columnWidth() || numberOfRows() == 0) return -1;
    // The first top beyond y belongs to the next row. With tops 0, 22 and 54, y = 21 finds 22 and
    // gives row 0, y = 22 finds 54 and gives row 1, and y = 54 finds none and gives -1.
    const auto after = std::upper_bound(tops_.begin(), tops_.end(), point.y());
    if (after == tops_.begin() || after == tops_.end()) return -1;
    return static_cast<int>(std::distance(tops_.begin(), after)) - 1;
}

QRect TurnRowTable::visibleRect() const {
    return QRect(0, verticalScrollBar()->value(), columnWidth(), viewport()->height());
}

std::vector<int> TurnRowTable::visibleRows() const {
    std::vector<int> rows;
    const QRect visible = visibleRect();
    if (numberOfRows() == 0 || visible.height() <= 0) return rows;
    int first = rowAt(QPoint(0, visible.top()));
    if (first < 0) return rows;
    // The bottom of a QRect is its last pixel line, hence <=: scrolled to 50 in a viewport 100
    // high, a row with its top at 149 counts and one at 150 does not.
    for (int row = first; row < numberOfRows() && tops_[static_cast<std::size_t>(row)] <= visible.bottom(); ++row) {
        rows.push_back(row);
    }
    return rows;
}

QPoint TurnRowTable::tablePoint(QPoint viewportPoint) const {
    return viewportPoint + QPoint(0, verticalScrollBar()->value());
}

void TurnRowTable::scrollRectToVisible(const QRect& rect) {
    const QRect visible = visibleRect();
    int top = visible.top();
    if (rect.bottom() > visible.bottom()) top = rect.bottom() - visible.height() + 1;
    if (rect.top() < top) top = rect.top();
    verticalScrollBar()->setValue(top);
}

void TurnRowTable::scrollRowToVisible(int row) {
    if (row >= 0 && row < numberOfRows()) scrollRectToVisible(rectOfRow(row));
}

void TurnRowTable::selectRows(const std::set<int>& rows, bool extend) {
    std::set<int> next = extend ? selection_ : std::set<int>{};
    for (int row : rows) {
        if (row >= 0 && row < numberOfRows()) next.insert(row);
    }
    // The lowest row given becomes the anchor and the highest the cursor, even if the selection
    // stays the same; an empty set leaves both alone.
    if (!rows.empty()) {
        anchor_ = *rows.begin();
        cursorRow_ = *rows.rbegin();
    }
    if (next != selection_) selectionChanged(std::move(next));
}

// Callers come here only with a different set. It is stored before the source is told, so
// selectedRows already gives the new rows then.
void TurnRowTable::selectionChanged(std::set<int> rows) {
    selection_ = std::move(rows);
    restyleCells();
    viewport()->update();
    if (source_) source_->selectionDidChange();
}

void TurnRowTable::beginLiveResize() {
    inLiveResize_ = true;
    liveResizeHeld_ = true;
}

void TurnRowTable::endLiveResize() {
    liveResizeHeld_ = false;
    finishLiveResize();
}

// The flag is cleared before the callback, and with the timer stopped the next resize counts as a
// first one again.
void TurnRowTable::finishLiveResize() {
    inLiveResize_ = false;
    liveResizeQuiet_.stop();
    if (onLiveResizeEnded) onLiveResizeEnded();
}

void TurnRowTable::styleCell(QWidget*, bool) {}

void TurnRowTable::restyleCells() {
    const bool focused = hasFocus();
    for (const auto& [row, cell] : cells_) styleCell(cell, focused && selection_.count(row) != 0);
}

// Heights 20 and 30 with a spacing of 2 give tops 0, 22 and 54. The last entry is the height of
// all rows, with the spacing after the last one.
void TurnRowTable::recomputeTops() {
    tops_.assign(heights_.size() + 1, 0);
    for (std::size_t row = 0; row < heights_.size(); ++row) {
        tops_[row + 1] = tops_[row] + heights_[row] + TurnRowHeights::rowSpacing;
    }
}

void TurnRowTable::updateScrollRange() {
    const int page = viewport()->height();
    verticalScrollBar()->setPageStep(std::max(1, page));
    // Rows 54 high in a viewport of 40 scroll from 0 to 14. A smaller range can pull the value
    // back, which reaches layoutRows through scrollContentsBy.
    verticalScrollBar()->setRange(0, std::max(0, tops_.back() - page));
}

void TurnRowTable::recycle(int row, bool keepShown) {
    const auto found = cells_.find(row);
    if (found == cells_.end()) return;
    QWidget* cell = found->second;
    cells_.erase(found);
    rowOfCell_.erase(cell);
    const QVariant identifier = cell->property(turnRowIdentifierProperty);
    if (!keepShown) cell->hide();
    if (identifier.isValid()) {
        reusable_[identifier.toString()].push_back(cell);
    } else {
        cell->hide();
        // Deletion waits for the event loop, so a cell whose own event led here is not destroyed
        // while its handler still runs.
        cell->deleteLater();
    }
}

void TurnRowTable::layoutRows() {
    // A source that notes changed heights while it makes a cell would come back in here; the
    // nested call returns at once.
    if (laying_) return;
    laying_ = true;
    const std::vector<int> rows = visibleRows();
    const std::set<int> shown(rows.begin(), rows.end());
    // Collected first, as recycle erases from the map being walked. Recycling comes before new
    // cells are asked for, so the source can reuse these.
    std::vector<int> leaving;
    for (const auto& [row, cell] : cells_) {
        if (shown.count(row) == 0) leaving.push_back(row);
    }
    for (int row : leaving) recycle(row);
    const int top = verticalScrollBar()->value();
    const int width = columnWidth();
    for (int row : rows) {
        QWidget* cell = viewForRow(row, true);
        if (!cell) continue;
        const QRect geometry(0, tops_[static_cast<std::size_t>(row)] - top, width,
                             heights_[static_cast<std::size_t>(row)]);
        if (cell->geometry() != geometry) cell->setGeometry(geometry);
    }
    laying_ = false;
    viewport()->update();
}

void TurnRowTable::resizeEvent(QResizeEvent* event) {
    TurnScrollView::resizeEvent(event);
    // Resizes at 0 and 100 ms begin a live resize that ends at 350 ms. The flag is set before
    // onColumnResized, so its receiver can ask inLiveResize.
    if (liveResizeQuiet_.isActive()) inLiveResize_ = true;
    liveResizeQuiet_.start();
    updateScrollRange();
    const int width = columnWidth();
    if (width != lastColumnWidth_) {
        lastColumnWidth_ = width;
        if (onColumnResized) onColumnResized();
    }
    layoutRows();
}

void TurnRowTable::scrollContentsBy(int, int) { layoutRows(); }

void TurnRowTable::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const QPalette& colours = palette();
    painter.fillRect(viewport()->rect(), colours.color(QPalette::Base));
    const int top = verticalScrollBar()->value();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    for (int row : visibleRows()) {
        const QRect rect = rectOfRow(row).translated(0, -top);
        // The rectangle includes the spacing below the cell, so highlights and stripes of
        // neighbouring rows meet without a gap.
        if (selection_.count(row) != 0) {
            painter.fillRect(rect, colours.color(group, QPalette::Highlight));
        } else if (row % 2 == 1) {
            painter.fillRect(rect, colours.color(QPalette::AlternateBase));
        }
    }
}

void TurnRowTable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(tablePoint(event->position().toPoint()));
    const Qt::KeyboardModifiers held = event->modifiers();
    // Is -1 for a press outside the rows, which keeps the drag that follows from selecting.
    pressRow_ = row;
    if (row < 0) {
        if (!(held & (Qt::ShiftModifier | Qt::ControlModifier))) selectRows({}, false);
        return;
    }
    if (held & Qt::ControlModifier) {
        std::set<int> next = selection_;
        // erase returns 0 when the row was not selected, and then the click adds it.
        if (next.erase(row) == 0) next.insert(row);
        anchor_ = cursorRow_ = row;
        if (next != selection_) selectionChanged(std::move(next));
    } else if ((held & Qt::ShiftModifier) && anchor_ >= 0) {
        std::set<int> range;
        for (int at = std::min(anchor_, row); at <= std::max(anchor_, row); ++at) range.insert(at);
        cursorRow_ = row;
        if (range != selection_) selectionChanged(std::move(range));
    } else {
        selectRows({row}, false);
    }
}

void TurnRowTable::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TurnRowTable::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton) || pressRow_ < 0 || (event->modifiers() & Qt::ControlModifier)) return;
    const int row = rowAt(tablePoint(event->position().toPoint()));
    if (row < 0) return;
    // The range is rebuilt on each move, so dragging back shrinks it: pressed at 3, moved to 6 and
    // back to 4, it holds 3 and 4.
    const int from = (event->modifiers() & Qt::ShiftModifier) && anchor_ >= 0 ? anchor_ : pressRow_;
    std::set<int> range;
    for (int at = std::min(from, row); at <= std::max(from, row); ++at) range.insert(at);
    cursorRow_ = row;
    if (range != selection_) selectionChanged(std::move(range));
}

void TurnRowTable::keyPressEvent(QKeyEvent* event) {
    const int count = numberOfRows();
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down: {
            // Without rows the upper bound of the clamp below, count - 1, would lie under its
            // lower bound.
            if (count == 0) return;
            // Starts from the cursor row, else from the last selected row, else row 0 is taken.
            // Down on the last of 5 rows gives 5, clamped to 4.
            const int from = cursorRow_ >= 0 ? cursorRow_ : (selection_.empty() ? -1 : *selection_.rbegin());
            const int next = std::clamp(from < 0 ? 0 : from + (event->key() == Qt::Key_Down ? 1 : -1), 0, count - 1);
            if ((event->modifiers() & Qt::ShiftModifier) && anchor_ >= 0) {
                std::set<int> range;
                for (int at = std::min(anchor_, next); at <= std::max(anchor_, next); ++at) range.insert(at);
                cursorRow_ = next;
                if (range != selection_) selectionChanged(std::move(range));
            } else {
                selectRows({next}, false);
            }
            scrollRowToVisible(next);
            return;
        }
        case Qt::Key_PageUp:
            verticalScrollBar()->setValue(verticalScrollBar()->value() - verticalScrollBar()->pageStep());
            return;
        case Qt::Key_PageDown:
            verticalScrollBar()->setValue(verticalScrollBar()->value() + verticalScrollBar()->pageStep());
            return;
        case Qt::Key_Home:
            verticalScrollBar()->setValue(verticalScrollBar()->minimum());
            return;
        case Qt::Key_End:
            verticalScrollBar()->setValue(verticalScrollBar()->maximum());
            return;
        default:
            event->ignore();
    }
}

// The cells' emphasis and the highlight's colour group both depend on hasFocus, hence the
// restyling and the repaint.
void TurnRowTable::focusInEvent(QFocusEvent* event) {
    TurnScrollView::focusInEvent(event);
    restyleCells();
    viewport()->update();
}

void TurnRowTable::focusOutEvent(QFocusEvent* event) {
    TurnScrollView::focusOutEvent(event);
    restyleCells();
    viewport()->update();
}

void TurnRowTable::changeEvent(QEvent* event) {
    TurnScrollView::changeEvent(event);
    if (event->type() == QEvent::ActivationChange) restyleCells();
}

}  // namespace auren
