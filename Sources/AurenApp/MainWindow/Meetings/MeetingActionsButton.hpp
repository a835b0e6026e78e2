#pragma once

#include <functional>
#include <memory>

#include <QToolButton>

class QMenu;

namespace auren {

// The ellipsis button that pops up a menu of meeting actions: a click asks
// `makeMenu` for the menu, built afresh each time, and pops it up beneath
// the button; without `makeMenu`, or when it gives no menu, a click shows
// nothing.
class MeetingActionsButton final : public QToolButton {
public:
    explicit MeetingActionsButton(QWidget* parent = nullptr);
    ~MeetingActionsButton() override;

    std::function<std::unique_ptr<QMenu>()> makeMenu;

    // Makes the control small (the rows' form) or regular (the header's).
    void setSmall(bool small);

private:
    void popUp();
};

}  // namespace auren
