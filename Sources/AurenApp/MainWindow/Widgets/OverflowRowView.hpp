#pragma once

#include <vector>

#include <QWidget>

class QMenu;
class QToolButton;

namespace auren {

// A toolbar row that never wraps: its views left to right on one line, each
// at its preferred width and `spacing` pixels apart, centred in the row's
// height. When the row is too narrow for all of them, the views that do not
// fit (the later ones first) leave the row and an overflow button at its end
// ("»") offers them in its menu: a button as an item that clicks it, a
// button with a menu as that submenu. Pinned views stay on the row; a
// stretch (an empty view made here) takes the width the views leave. A view
// hidden by its owner takes no place. The row is as high as its highest
// view.
class OverflowRowView : public QWidget {
public:
    struct Entry {
        QWidget* view = nullptr;  // null: a stretch
        bool pinned = false;
    };

    OverflowRowView(const std::vector<Entry>& entries, int spacing, QWidget* parent = nullptr);
    ~OverflowRowView() override;

    QToolButton* overflowButton() const { return overflow_; }
    // The views the row leaves to the overflow button now, in order.
    std::vector<QWidget*> overflowed() const;

private:
    class RowLayout;

    void fillMenu(QMenu& menu) const;

    RowLayout* layout_ = nullptr;
    QToolButton* overflow_ = nullptr;
};

}  // namespace auren
