#pragma once

#include <optional>
#include <string>

#include <QColor>
#include <QLabel>

namespace auren {

// A dictation's badge in its History row: a short word in a tinted box with
// rounded corners, or, when compact, a dot 7 pixels across. Drawn in orange
// when `warning`, else in the palette's accent colour (Highlight), so that it
// follows the desktop's accent.
class BadgeLabel : public QLabel {
public:
    static constexpr int dotSize = 7;
    static constexpr double cornerRadius = 4;

    BadgeLabel();
    ~BadgeLabel() override;

    // Sets the word (hidden when absent; its tool tip the word, none when
    // absent) and the colour.
    void show(const std::optional<std::string>& text, bool warning);
    void setCompact(bool compact);

    bool warning() const noexcept { return warning_; }
    bool compact() const noexcept { return compact_; }
    // The colour it draws in for its palette.
    QColor color() const;
    static QColor warningColor();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool warning_ = false;
    bool compact_ = false;
};

}  // namespace auren
