#pragma once

#include <functional>

#include <QTableView>

class QKeyEvent;
class QMouseEvent;

namespace auren {

// A table whose keys and mouse-down reach its owner's closures. The keys act
// only while a row is selected. With no modifier (Shift, Ctrl, Alt and Meta
// all up): Return and keypad Enter call `onReturn`; Backspace and Delete call
// `onDelete`; Space calls `onSpace`; Left and Right call `onArrow` (true for
// Right). With Ctrl alone: R calls `onRename`, Backspace calls `onDelete`.
// A called `onReturn`, `onDelete` or `onRename` takes the key, as does
// `onSpace` or `onArrow` answering true; a key whose closure is not set, one
// answered false and every other key go to the table's own key handling.
// Mouse-down calls `onMouseDown`, then the table's own handling.
class KeyTableView : public QTableView {
public:
    // What a key press asks for.
    enum class KeyRoute { table, returnKey, deleteKey, space, left, right, rename };

    explicit KeyTableView(QWidget* parent = nullptr);
    ~KeyTableView() override;

    std::function<void()> onReturn;
    std::function<void()> onDelete;
    std::function<bool()> onSpace;
    std::function<void()> onRename;
    std::function<bool(bool right)> onArrow;
    std::function<void()> onMouseDown;

    // The route of a key with these modifiers, given whether a row is
    // selected (the keypad's own modifier does not count).
    static KeyRoute route(int key, Qt::KeyboardModifiers modifiers, bool rowSelected);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The table's own handling of a key the closures leave.
    virtual void passKeyToTable(QKeyEvent* event);

private:
    // Calls the closure of `keyRoute`; whether it took the key.
    bool callClosure(KeyRoute keyRoute);
};

}  // namespace auren
