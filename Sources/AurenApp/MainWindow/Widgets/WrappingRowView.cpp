/*
 * Lays child widgets out left to right and starts a new row when the next one would pass the right
 * edge. A private QLayout does the work: one routine, arrange, both measures the height for a
 * width and places the items, so the height promised to Qt and the height used follow the same
 * wrapping rule. The widget itself only fills the layout and sets a size policy that lets its
 * height depend on its width.
 */
#include "AurenApp/MainWindow/Widgets/WrappingRowView.hpp"

#include <algorithm>

#include <QLayout>
#include <QLayoutItem>
#include <QList>
#include <QRect>
#include <QSize>
#include <QSizePolicy>

namespace auren {

class WrappingRowView::RowLayout final : public QLayout {
public:
    RowLayout(QWidget* parent, int spacing, int rowSpacing)
        : QLayout(parent), spacing_(spacing), rowSpacing_(rowSpacing) {
        setContentsMargins(0, 0, 0, 0);
        setSizeConstraint(QLayout::SetDefaultConstraint);
    }
    // QLayout leaves its items to the subclass. takeAt gives null once the list is empty, which
    // ends the loop; deleting a widget's item does not delete the widget.
    ~RowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // QList::value gives null for an index out of range, which is how Qt's walk over a layout
    // finds the end.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override {
        // One row of everything, the widest the row asks for.
        int width = 0;
        int height = 0;
        int shown = 0;
        for (const QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            // Spacing is added only from the second shown item on: widths 40 and 50 with spacing
            // 10 ask for 100, not 110.
            width += size.width() + (shown++ > 0 ? spacing_ : 0);
            height = std::max(height, size.height());
        }
        return {width, height};
    }
    QSize minimumSize() const override {
        // The widest single view, on as many rows as it takes.
        int width = 0;
        for (const QLayoutItem* item : items_) {
            if (!item->isEmpty()) width = std::max(width, item->sizeHint().width());
        }
        return {width, heightForWidth(width)};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Lays the shown items out in `rect` (when `apply`); the height the rows
    // take.
    int arrange(const QRect& rect, bool apply) const {
        int x = rect.x();
        int y = rect.y();
        int rowHeight = 0;
        bool rowStarted = false;
        for (QLayoutItem* item : items_) {
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            // QRect::right() is x + width - 1, so the + 1 gives the true edge. In a width of 100
            // with spacing 10, a 50 wide view after a 40 wide one ends at exactly 100 and stays;
            // at 51 it wraps. The first view of a row is placed even when wider than the rect, so
            // no row is left empty.
            if (rowStarted && x + spacing_ + size.width() > rect.right() + 1) {
                x = rect.x();
                y += rowHeight + rowSpacing_;
                rowHeight = 0;
                rowStarted = false;
            }
            if (rowStarted) x += spacing_;
            if (apply) item->setGeometry(QRect(QPoint(x, y), size));
            x += size.width();
            rowHeight = std::max(rowHeight, size.height());
            rowStarted = true;
        }
        // With no item shown the height is 0; otherwise the last row's height is added to its
        // offset from the top.
        return rowStarted || y > rect.y() ? y + rowHeight - rect.y() : 0;
    }

    QList<QLayoutItem*> items_;
    int spacing_;
    int rowSpacing_;
};

WrappingRowView::WrappingRowView(const std::vector<QWidget*>& views, int spacing, int rowSpacing, QWidget* parent)
    : QWidget(parent), spacing_(spacing), rowSpacing_(rowSpacing) {
    auto* layout = new RowLayout(this, spacing, rowSpacing);
    for (QWidget* view : views) layout->addWidget(view);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappingRowView::~WrappingRowView() = default;

}  // namespace auren
