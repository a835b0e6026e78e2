#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QWidget>

class QLabel;
class QPushButton;

namespace auren {

// A section's empty state, centred: a symbol image, a title, a text and one
// button, whose click calls `onAction`.
class SectionEmptyView : public QWidget {
public:
    static constexpr int symbolSize = 44;

    struct Content {
        // A bundled symbol's name (SymbolImage).
        std::optional<std::string> symbol;
        std::optional<std::string> title;
        std::string text;
        // The button's title.
        std::optional<std::string> action;
        // The button is drawn in the accent colour.
        bool prominent = false;

        bool operator==(const Content&) const = default;
    };

    explicit SectionEmptyView(QWidget* parent = nullptr);
    ~SectionEmptyView() override;

    std::function<void()> onAction;

    using QWidget::show;
    // Shows `content`: the symbol's image (hidden when there is no symbol or
    // no symbol of that name), the title (hidden when absent), the text, and
    // the button titled and tool-tipped with the action (hidden when absent),
    // enabled as `enabled` says; a prominent button's bezel takes the
    // palette's accent colour (Highlight), any other the standard one.
    void show(const Content& content, bool enabled);

    QLabel* imageView() const noexcept { return image_; }
    QLabel* titleLabel() const noexcept { return title_; }
    QLabel* textLabel() const noexcept { return text_; }
    QPushButton* button() const noexcept { return button_; }

private:
    QLabel* image_;
    QLabel* title_;
    QLabel* text_;
    QPushButton* button_;
};

}  // namespace auren
