/*
 * Turns the keys, focus changes and mouse gestures of a one-line edit into calls on its owner's
 * hooks and leaves the rest to QLineEdit. Tab and Backtab are caught in event(), the other command
 * keys in keyPressEvent(), where the hook's answer decides whether the line edit may still act on
 * them. Whether a mouse gesture goes to the table is decided at the press, and passing_ carries
 * that decision through the moves to the release.
 */
#include "AurenApp/Review/TurnList/WordEditField.hpp"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "AurenApp/Review/TurnList/WordEditRules.hpp"
#include "AurenApp/Review/Turns/TurnTextFont.hpp"

namespace auren {

namespace {

constexpr Qt::KeyboardModifiers wordEditFieldModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

}  // namespace

WordEditField::WordEditField(QWidget* parent) : QLineEdit(parent) {
    setFont(TurnTextFont::shared());
    setFrame(true);
    setAutoFillBackground(true);
    setAccessibleName(QStringLiteral("Edit words"));
    setAccessibleDescription(QString::fromUtf8(WordEditRules::fieldHelp));
    setToolTip(QString::fromUtf8(WordEditRules::fieldHelp));
    setObjectName(QStringLiteral("wordEditField"));
    extendsSelection = [](const QMouseEvent& press) {
        return press.button() == Qt::LeftButton && (press.modifiers() & wordEditFieldModifiers) == Qt::ShiftModifier;
    };
    // An explicitly hidden child stays hidden when its parent is shown, so the field appears only
    // once it is shown itself.
    hide();
}

bool WordEditField::event(QEvent* event) {
    // Tab and Shift-Tab are the field's own commands, never a move of the
    // focus out of the list.
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // QWidget::event() would use Tab for focus movement before keyPressEvent() saw it, so the
        // keys have to be caught here. With Control, Alt or Meta held they take the usual way.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            const Command command =
                key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? Command::backtab
                                                                                        : Command::tab;
            // The hook's answer is not looked at: the key is consumed even when the command was
            // not taken or no hook is set.
            if (onCommand) onCommand(command);
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void WordEditField::keyPressEvent(QKeyEvent* event) {
    std::optional<Command> command;
    // The mask drops flags such as KeypadModifier, so a Delete from the keypad still counts as
    // unmodified below.
    const Qt::KeyboardModifiers held = event->modifiers() & wordEditFieldModifiers;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            command = held & Qt::AltModifier ? Command::newlineAddingTerm : Command::newline;
            break;
        case Qt::Key_Escape: command = Command::cancel; break;
        case Qt::Key_Backspace:
            // With a modifier held no command is made, which leaves shortcuts such as deleting a
            // whole word to QLineEdit.
            if (held == Qt::NoModifier) command = Command::deleteBackward;
            break;
        case Qt::Key_Delete:
            if (held == Qt::NoModifier) command = Command::deleteForward;
            break;
        default: break;
    }
    // A deletion the hook does not take falls through to QLineEdit and removes text as usual.
    if (command && onCommand && onCommand(*command)) {
        event->accept();
        return;
    }
    // Return and Escape never go on to a dialog's buttons or the window.
    if (command && (*command == Command::newline || *command == Command::newlineAddingTerm ||
                    *command == Command::cancel)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void WordEditField::focusInEvent(QFocusEvent* event) {
    selectionAtFocusOut_.reset();
    QLineEdit::focusInEvent(event);
}

void WordEditField::focusOutEvent(QFocusEvent* event) {
    // Must be read before the base class handles the loss of focus and before onEndEditing runs,
    // so that the hook finds it filled in. Without a selection the cursor is kept as an empty one:
    // a cursor at 5 gives {5, 0}.
    selectionAtFocusOut_ = hasSelectedText() ? std::pair<int, int>(selectionStart(), selectionLength())
                                             : std::pair<int, int>(cursorPosition(), 0);
    QLineEdit::focusOutEvent(event);
    // Another window becoming active or a menu popping up does not end the
    // editing; the focus moving elsewhere in the window does.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) return;
    if (onEndEditing) onEndEditing();
}

bool WordEditField::passesOn(const QMouseEvent& event) const {
    if (!parentWidget() || !extendsSelection || !extendsSelection(event)) return false;
    // The event's point is local to the field, while wordsFrame is in table coordinates. With
    // tableFrame at (40, 100), a press at (60, 8) is tested as (100, 108), so both frames must be
    // current when a press arrives.
    const QPointF inTable = tableFrame.topLeft() + event.position();
    return rect().contains(event.position().toPoint()) && !wordsFrame.contains(inTable);
}

bool WordEditField::forwarded(QMouseEvent* event) {
    if (!passing_ || !forward || !parentWidget()) return false;
    forward(*event, parentWidget());
    return true;
}

void WordEditField::mousePressEvent(QMouseEvent* event) {
    // Each press decides anew, and without a forward hook the line edit keeps the gesture.
    passing_ = passesOn(*event) && forward;
    if (forwarded(event)) return;
    QLineEdit::mousePressEvent(event);
}

void WordEditField::mouseMoveEvent(QMouseEvent* event) {
    if (forwarded(event)) return;
    QLineEdit::mouseMoveEvent(event);
}

void WordEditField::mouseReleaseEvent(QMouseEvent* event) {
    const bool passed = forwarded(event);
    // Cleared only after the release has been offered to the table; clearing it earlier would give
    // the line edit a release whose press it never saw.
    passing_ = false;
    if (!passed) QLineEdit::mouseReleaseEvent(event);
}

}  // namespace auren
