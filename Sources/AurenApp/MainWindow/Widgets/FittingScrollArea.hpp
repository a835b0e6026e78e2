#pragma once

#include <QScrollArea>

class QEvent;
class QResizeEvent;

namespace auren {

// A scroll area whose widget fits the visible area: exactly as high as it
// and as wide as it, never narrower than the widget's own minimum width
// (past that, a horizontal scroll bar moves it). Only an area lower than the
// widget's least height for that width (what its layout cannot squeeze, its
// wrapping rows at their height for the width) scrolls it up and down, so
// that nothing of it is ever drawn over something else.
class FittingScrollArea final : public QScrollArea {
public:
    explicit FittingScrollArea(QWidget* parent = nullptr);

    // The widget's least height at `width`.
    int leastHeight(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fitWidget();
};

}  // namespace auren
