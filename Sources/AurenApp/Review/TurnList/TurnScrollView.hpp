#pragma once

#include <QAbstractScrollArea>

#include <functional>

class QWheelEvent;

namespace auren {

// The scrolling area of the review's turn list, which tells when the user
// scrolls by hand: a wheel event (before it scrolls) and every action on the
// vertical scroll bar (a drag of its handle, a click on its track or its
// arrows). Scrolls the program makes are not reported. Main thread only.
class TurnScrollView : public QAbstractScrollArea {
public:
    explicit TurnScrollView(QWidget* parent = nullptr);

    std::function<void()> onUserScroll;

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void userScrolled();

    bool inWheel_ = false;  // the scroll bar's own action for a wheel event is the same scroll
};

}  // namespace auren
