#pragma once

#include <memory>
#include <string>

#include <QToolButton>

class QFrame;
class QLabel;

namespace auren {

// A small help button (a question-mark symbol, no title) whose tool tip and
// accessible description are `text` and whose accessible name is `label`.
// A click shows `text` in a pop-over beneath it: a label that wraps at most
// 320 pixels wide, closed by a click anywhere else or Escape.
class HelpPopoverButton : public QToolButton {
public:
    static constexpr int maximumTextWidth = 320;

    HelpPopoverButton(const std::string& text, const std::string& label, QWidget* parent = nullptr);
    ~HelpPopoverButton() override;

    // Shows the pop-over (what a click does).
    void showPopover();
    // The pop-over and its label; null before the first click.
    QFrame* popover() const noexcept { return popover_; }
    QLabel* popoverLabel() const noexcept { return popoverLabel_; }

private:
    QString text_;
    QFrame* popover_ = nullptr;
    QLabel* popoverLabel_ = nullptr;
};

}  // namespace auren
