#pragma once

class QKeyEvent;
class QWidget;

namespace auren {

class ReviewWindow;

// The review window's Ctrl shortcuts: redo, undo, cut, copy, paste and
// select all in the focused text field (undo otherwise taking back the
// review's last change), the export menu, the speakers pane, the next
// uncertain turn, the search field, word-editing mode and closing. Only
// exactly Ctrl (or Ctrl+Shift, Ctrl+Alt) counts; Super and Meta make a key
// something else. The window's side class; main thread only.
class ReviewKeys {
public:
    explicit ReviewKeys(ReviewWindow& window) : window_(window) {}

    // Whether the shortcut was handled.
    bool handleKey(QKeyEvent& event);

    // A line edit, text edit or plain text edit, editable or not.
    static bool isTextView(const QWidget* widget);

private:
    // Whether Ctrl+Z goes to the focused text view: it can undo, or it is
    // the open word field showing a change.
    bool textViewUndoes(QWidget* focused) const;
    // Sends an edit command to the focused text view; whether one took it.
    static bool sendToTextView(QWidget* focused, int key, bool shifted);

    ReviewWindow& window_;
};

}  // namespace auren
