#pragma once

#include <QScrollArea>

class QEvent;
class QResizeEvent;

namespace auren {

// A scroll area that scrolls sideways only: its widget is exactly as high as
// the visible area and as wide as it, but never narrower than the widget's
// own minimum width; past that, a horizontal scroll bar moves it. Whatever
// must stay in view is laid out by the widget within that height.
class SidewaysScrollArea final : public QScrollArea {
public:
    explicit SidewaysScrollArea(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fitWidget();
};

}  // namespace auren
