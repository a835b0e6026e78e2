#pragma once

#include <vector>

#include <QWidget>

namespace auren {

// A row of views that wraps: the views that are not hidden go left to right
// in order, each at its preferred size, `spacing` pixels apart; a view that
// does not fit in what is left of the width starts a new row, `rowSpacing`
// pixels below the tallest view of the row above. Its height is that of its
// rows for the width it gets (height for width), so it grows when its views
// wrap and shrinks back when they fit; a hidden view takes no place.
class WrappingRowView : public QWidget {
public:
    WrappingRowView(const std::vector<QWidget*>& views, int spacing, int rowSpacing, QWidget* parent = nullptr);
    ~WrappingRowView() override;

    int spacing() const noexcept { return spacing_; }
    int rowSpacing() const noexcept { return rowSpacing_; }

private:
    class RowLayout;

    int spacing_;
    int rowSpacing_;
};

}  // namespace auren
