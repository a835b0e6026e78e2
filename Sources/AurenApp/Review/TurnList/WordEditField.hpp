#pragma once

#include <QLineEdit>
#include <QRectF>

#include <functional>
#include <optional>
#include <utility>

class QFocusEvent;
class QMouseEvent;

namespace auren {

// The one-line field the turn list puts over the words being edited, on its
// table's viewport. Its key commands and the end of its editing leave
// through hooks; a Shift-press on it outside the words it covers goes on to
// the table, so that it widens the selection to the word there. Main thread
// only.
class WordEditField : public QLineEdit {
public:
    enum class Command { newline, newlineAddingTerm, cancel, tab, backtab, deleteBackward, deleteForward };

    explicit WordEditField(QWidget* parent = nullptr);

    // The part over the edited words, in table coordinates (the field may be
    // wider).
    QRectF wordsFrame;
    // Where the field lies in table coordinates; the owner places it on the
    // viewport from this as the table scrolls.
    QRectF tableFrame;
    // Whether the press being handled widens the selection: by default, a
    // left press with exactly Shift among Shift, Control, Alt and Meta.
    std::function<bool(const QMouseEvent&)> extendsSelection;
    // A key command; whether it was taken (not taken: the field handles the
    // key as usual).
    std::function<bool(Command)> onCommand;
    // The field lost the keyboard focus (not to another window or a pop-up).
    std::function<void()> onEndEditing;
    // A press passed on, with its point in the viewport's coordinates.
    std::function<void(QMouseEvent&, QWidget*)> forward;

    // The selection (start and length, UTF-16) as it was when the field last
    // lost the focus, which drops it; none while the field has the focus.
    const std::optional<std::pair<int, int>>& selectionAtFocusOut() const { return selectionAtFocusOut_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Whether a press at this point of the field goes on to the table.
    bool passesOn(const QMouseEvent& event) const;
    bool forwarded(QMouseEvent* event);

    std::optional<std::pair<int, int>> selectionAtFocusOut_;
    bool passing_ = false;  // the press being handled went on to the table
};

}  // namespace auren
