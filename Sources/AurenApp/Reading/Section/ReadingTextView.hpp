#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QRect>
#include <QTextEdit>

class QKeyEvent;
class QWheelEvent;

namespace auren {

// The read-only text of the reading text window. Plain Space and the plain
// Left and Right arrows go to its owner; the keys and the wheel that move
// the view (Page Up and Down, Up and Down, Home, End, a wheel turn that is
// not momentum, the scroll bar's own actions and drags) tell `onUserScroll`
// and then move it as usual. Moving the view from code tells nothing.
// Positions are UTF-16 offsets of the text, the text cursor's positions.
// Main thread only.
class ReadingTextView final : public QTextEdit {
public:
    // The band of the visible height a passage may stay in, and where one
    // that left it is brought back to.
    static constexpr double bandTop = 0.1;
    static constexpr double bandBottom = 0.75;
    static constexpr double revealAt = 0.25;

    explicit ReadingTextView(QWidget* parent = nullptr);

    std::function<void()> onSpace;
    std::function<void()> onUserScroll;
    std::function<void(bool forward)> onArrow;

    // The passage's rectangle in the document's coordinates, from the
    // cursor rectangles of its two ends; none when either end lies outside
    // the text.
    std::optional<QRect> passageRect(std::int64_t location, std::int64_t length) const;
    // Leaves the view alone while the passage lies between the top tenth
    // and the top three quarters of the visible height, else scrolls it to
    // a quarter of the height from the top (never above the start).
    void reveal(std::int64_t location, std::int64_t length);
    // Whether a passage lies inside the text.
    bool contains(std::int64_t location, std::int64_t length) const;

    // Whether a key with these modifiers counts as plain (the keypad's
    // modifier, which arrow keys may carry, does not count).
    static bool isPlain(Qt::KeyboardModifiers modifiers);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void userScrolled() const;
};

}  // namespace auren
