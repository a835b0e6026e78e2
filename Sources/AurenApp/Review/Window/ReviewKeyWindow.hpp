#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace auren {

// The review's own top-level window. Keys typed in it (and, through the
// review's surface, in a host window that embeds its content) go first to
// the review's two handlers: `keyHandler` for shortcuts, asked as the
// shortcut is matched, and `playbackKeyHandler` for the playback keys, asked
// as the key is pressed; a key neither takes goes on as usual. While a word
// field is closed for a join, every key but Ctrl shortcuts of ordinary keys
// is refused with `refuse` unless an editable text field has the focus. It
// tells its activation changes and its closing through its callbacks. Main
// thread only.
class ReviewKeyWindow final : public QWidget {
public:
    static constexpr int initialWidth = 1100;
    static constexpr int initialHeight = 720;

    explicit ReviewKeyWindow(QWidget* parent = nullptr);
    ~ReviewKeyWindow() override;

    // Whether the key was handled; unset: never.
    std::function<bool(QKeyEvent&)> keyHandler;
    std::function<bool(QKeyEvent&)> playbackKeyHandler;
    // The join, made from the word field, whose reassignment is in flight
    // and that closed the field; none otherwise.
    std::optional<int> fieldClosedForJoin;
    // Joins made from the word field that needed a reassignment.
    int joins = 0;
    // Whether the closed-field refusal still applies.
    std::function<bool()> fieldClosedWhile = [] { return true; };
    // Run for a refused key: the desktop's beep.
    std::function<void()> refuse;

    // The window became active (true) or stopped being active (false).
    std::function<void(bool active)> onActivationChange;
    // Asked before the window closes; false keeps it open. Unset: closes.
    std::function<bool()> shouldClose;
    // The window is closing.
    std::function<void()> onClose;

    // Whether `event` is refused, `responder` (none: this window's focus
    // widget) having the focus.
    bool refuses(const QKeyEvent& event, const QWidget* responder) const;
    // A key with these modifiers is refused unless it is a Ctrl shortcut of
    // an ordinary (not special) key.
    static bool refusedWhileFieldClosed(Qt::KeyboardModifiers modifiers, bool special);
    // Keys that are no character: Escape, arrows, function and editing keys.
    static bool isSpecialKey(int key);
    // Shift, Ctrl, Alt and the like pressed alone.
    static bool isModifierKey(int key);
    // A text field, text view, spin box or editable combo box that takes typing.
    static bool isEditableText(const QWidget* widget);

    // Routes a key event sent to `receiver` in `scope` (this window, or a
    // host embedding the content): true when it is consumed. Only the event's
    // first delivery (to the focus widget, else the window) is routed.
    bool route(QObject* receiver, QKeyEvent& event, QWidget& scope);

    // The one view the window shows, filling it; none after it was taken.
    QWidget* contentView() const { return content_; }
    void setContentView(QWidget* view);
    // Takes the content view out (unparented) for a host to place.
    QWidget* takeContentView();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct Pressed {
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        bool operator==(const Pressed&) const = default;
    };

    QPointer<QWidget> content_;
    // A key whose shortcut match was already settled: consumed when its
    // press arrives, or asked of the shortcut handler already.
    std::optional<Pressed> consumeNext_;
    std::optional<Pressed> askedShortcut_;
};

}  // namespace auren
