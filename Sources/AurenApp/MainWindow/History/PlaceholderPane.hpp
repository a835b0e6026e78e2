#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

#include "AurenAppModel/MainWindow/MainSectionContent.hpp"

class QLabel;
class QPushButton;

namespace auren {

// A section that only says something, shown in place of one that cannot be
// made: a title, a paragraph wrapped at 420 pixels and, with a button title,
// one button that calls `action` (kept only with a button). Everything
// centred.
class PlaceholderPane : public QWidget, public MainSectionContent {
public:
    static constexpr int textWidth = 420;

    PlaceholderPane(const std::string& title, const std::string& text, const std::optional<std::string>& button,
                    std::function<void()> action, QWidget* parent = nullptr);
    ~PlaceholderPane() override;

    // The button's action: calls `action` when there is a button and it is set.
    void pressed();

    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* textLabel() const noexcept { return text_; }
    // Null without a button title.
    QPushButton* button() const noexcept { return button_; }

private:
    std::function<void()> action_;
    QLabel* title_;
    QLabel* text_;
    QPushButton* button_ = nullptr;
};

}  // namespace auren
