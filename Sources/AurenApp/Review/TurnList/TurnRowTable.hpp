#pragma once

#include <QRect>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

#include "AurenApp/Review/TurnList/TurnScrollView.hpp"

class QKeyEvent;
class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

namespace auren {

class TurnRowSource;

// A one-column table of rows of different heights that makes widgets only
// for the rows in view: cells leaving the view are kept by their identifier
// and handed back by `dequeueCell`. Heights are asked once and kept until
// `noteHeightsChanged` or `reloadData`. Rows lie one under the other with
// 2 pixels between them, as wide as the viewport (at least 280 pixels
// unless the owner sets another minimum).
// "Table coordinates" are those of all rows, from the first row's top.
// Selection: a click selects its row, Ctrl toggles, Shift extends from the
// anchor, a drag selects the rows it passes; the arrows move it, Shift
// extending. Main thread only.
class TurnRowTable : public TurnScrollView {
public:
    static constexpr int minimumColumnWidth = 280;
    // A resize that comes within this time of the one before is part of a
    // live resize, which ends once they stop.
    static constexpr int liveResizeQuietMilliseconds = 250;

    explicit TurnRowTable(QWidget* parent = nullptr);
    ~TurnRowTable() override;

    void setSource(TurnRowSource* source);
    int numberOfRows() const { return static_cast<int>(heights_.size()); }
    int columnWidth() const;
    void setMinimumColumnWidth(int width);

    // Every row asked again: count, heights and the cells in view.
    void reloadData();
    // The cells of these rows asked again, where they exist.
    void reloadRows(const std::set<int>& rows);
    // The heights of these rows asked again.
    void noteHeightsChanged(const std::set<int>& rows);
    void noteAllHeightsChanged();
    // The cell of a row: the existing one, or with `make` a new one from the
    // source (kept until the rows in view are laid out again).
    QWidget* viewForRow(int row, bool make);
    // A cell kept under this identifier, or null.
    QWidget* dequeueCell(const QString& identifier);
    static void setCellIdentifier(QWidget* cell, const QString& identifier);
    // The row a cell, or a widget inside one, shows; -1 for none.
    int rowOfView(const QWidget* widget) const;
    // How many cells the table asked its source for so far.
    std::size_t cellsAsked() const { return cellsAsked_; }

    QRect rectOfRow(int row) const;
    // The row at a point in table coordinates; -1 for none.
    int rowAt(QPoint point) const;
    QRect visibleRect() const;
    std::vector<int> visibleRows() const;
    QPoint tablePoint(QPoint viewportPoint) const;
    void scrollRectToVisible(const QRect& rect);
    void scrollRowToVisible(int row);

    const std::set<int>& selectedRows() const { return selection_; }
    // Selects exactly these rows, or adds them with `extend`; tells the
    // source when the selection changed.
    void selectRows(const std::set<int>& rows, bool extend);

    // A live resize: meanwhile the column's resizes are only told, and its
    // end is told. Resizes that follow each other quickly begin one of their
    // own, which ends once they stop; one begun here ends only here.
    void beginLiveResize();
    void endLiveResize();
    bool inLiveResize() const { return inLiveResize_; }

    // The column's width changed (the viewport was resized); a live resize
    // ended.
    std::function<void()> onColumnResized;
    std::function<void()> onLiveResizeEnded;

protected:
    // Whether a cell shows its row as selected in a focused table.
    virtual void styleCell(QWidget* cell, bool emphasized);

    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutRows();
    void recomputeTops();
    void updateScrollRange();
    // Keeps the row's cell for reuse, hidden unless `keepShown` (a reload
    // that asks for it again at once).
    void recycle(int row, bool keepShown = false);
    void restyleCells();
    void finishLiveResize();
    void selectionChanged(std::set<int> rows);

    TurnRowSource* source_ = nullptr;
    std::vector<int> heights_;
    std::vector<int> tops_;  // one more than rows: the end of the last
    std::map<int, QWidget*> cells_;
    std::unordered_map<const QWidget*, int> rowOfCell_;
    std::map<QString, std::vector<QWidget*>> reusable_;  // the last kept handed out first
    std::size_t cellsAsked_ = 0;
    std::set<int> selection_;
    int anchor_ = -1;
    int cursorRow_ = -1;
    int pressRow_ = -1;
    int lastColumnWidth_ = 0;
    int minimumColumnWidth_ = minimumColumnWidth;
    bool laying_ = false;
    bool inLiveResize_ = false;
    bool liveResizeHeld_ = false;  // begun by a caller, not by quick resizes
    QTimer liveResizeQuiet_;
};

}  // namespace auren
