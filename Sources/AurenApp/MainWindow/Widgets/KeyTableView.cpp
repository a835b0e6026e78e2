/*
 * Turns key presses on a table into calls of the owner's closures. A press is first mapped to a
 * route by a function without state, then the closure of that route is tried, and the event is
 * either accepted or handed on to the table. The closures are read at the moment of the press, so
 * an owner may set or replace them after construction.
 */
#include "AurenApp/MainWindow/Widgets/KeyTableView.hpp"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

namespace auren {

KeyTableView::KeyTableView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

KeyTableView::~KeyTableView() = default;

KeyTableView::KeyRoute KeyTableView::route(int key, Qt::KeyboardModifiers modifiers, bool rowSelected) {
    if (!rowSelected) return KeyRoute::table;
    // The mask drops the keypad flag, so Enter on the keypad, which arrives with KeypadModifier
    // set, still compares equal to no modifier.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return KeyRoute::returnKey;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            return KeyRoute::deleteKey;
        case Qt::Key_Space:
            return KeyRoute::space;
        case Qt::Key_Left:
            return KeyRoute::left;
        case Qt::Key_Right:
            return KeyRoute::right;
        default:
            return KeyRoute::table;
        }
    }
    // The comparison is exact, not a bit test: Ctrl+Shift+R holds two flags, fails here and goes
    // to the table.
    if (held == Qt::ControlModifier) {
        if (key == Qt::Key_R) return KeyRoute::rename;
        if (key == Qt::Key_Backspace) return KeyRoute::deleteKey;
    }
    return KeyRoute::table;
}

bool KeyTableView::callClosure(KeyRoute keyRoute) {
    switch (keyRoute) {
    case KeyRoute::returnKey:
        if (!onReturn) return false;
        onReturn();
        return true;
    case KeyRoute::deleteKey:
        if (!onDelete) return false;
        onDelete();
        return true;
    case KeyRoute::rename:
        if (!onRename) return false;
        onRename();
        return true;
    case KeyRoute::space:
        // An unset closure ends the expression at false, so an empty std::function is not called,
        // which would throw.
        return onSpace && onSpace();
    case KeyRoute::left:
    case KeyRoute::right:
        return onArrow && onArrow(keyRoute == KeyRoute::right);
    case KeyRoute::table:
        return false;
    }
    return false;
}

void KeyTableView::keyPressEvent(QKeyEvent* event) {
    // A table without a model has no selection model yet; that counts as no row selected.
    const bool rowSelected = selectionModel() != nullptr && selectionModel()->hasSelection();
    if (callClosure(route(event->key(), event->modifiers(), rowSelected))) {
        event->accept();
        return;
    }
    passKeyToTable(event);
}

void KeyTableView::passKeyToTable(QKeyEvent* event) { QTableView::keyPressEvent(event); }

void KeyTableView::mousePressEvent(QMouseEvent* event) {
    if (onMouseDown) onMouseDown();
    QTableView::mousePressEvent(event);
}

}  // namespace auren
