/*
 * Sorts a key press by its exact modifier set, then by key, and turns it into an edit command for
 * the focused text widget or a call on one of the window's parts. The returned bool decides what
 * becomes of the key: true consumes it, even where there was nothing to do, and false leaves it to
 * others. For Ctrl+Z, textViewUndoes chooses between the text and the review before sendToTextView
 * runs the command. No state is kept between keys, as the focus is read anew for each.
 */
#include "AurenApp/Review/Window/ReviewKeys.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>

#include "AurenApp/Review/TurnList/TurnListView.hpp"
#include "AurenApp/Review/TurnList/TurnWordEditor.hpp"
#include "AurenApp/Review/Window/ReviewBars.hpp"
#include "AurenApp/Review/Window/ReviewPlaybackControls.hpp"
#include "AurenApp/Review/Window/ReviewSpeakerCommands.hpp"
#include "AurenApp/Review/Window/ReviewSurface.hpp"
#include "AurenApp/Review/Window/ReviewWindow.hpp"
#include "AurenApp/Review/Window/ReviewWordCommands.hpp"
#include "AurenMeeting/Model/SessionModel/TranscriptWordEdit.hpp"

namespace auren {

bool ReviewKeys::isTextView(const QWidget* widget) {
    return qobject_cast<const QLineEdit*>(widget) != nullptr || qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

// A text edit's answer is its document's undo state alone. A line edit with nothing to undo goes
// on to the checks below, since it may be the open word field.
bool ReviewKeys::textViewUndoes(QWidget* focused) const {
    if (auto* line = qobject_cast<QLineEdit*>(focused)) {
        if (line->isUndoAvailable()) return true;
    } else if (auto* text = qobject_cast<QTextEdit*>(focused)) {
        return text->document()->isUndoAvailable();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focused)) {
        return plain->document()->isUndoAvailable();
    } else {
        return false;
    }
    const ReviewWindow& w = window_;
    if (!w.turnList()) return false;
    TurnWordEditor& editor = w.turnList()->wordEditor();
    const std::optional<WordEditTarget>& edit = editor.wordEdit();
    // The word field is recognised by address, so another line edit, such as the search field,
    // ends here and Ctrl+Z goes to the review.
    if (focused != &editor.field() || !edit) return false;
    // Both texts are cleaned first, so a difference that cleaning removes does not count as a
    // change.
    return TranscriptWordEdit::cleaned(editor.typed()) != TranscriptWordEdit::cleaned(edit->shown);
}

// A failed cast gives run a null view and so false, which moves the chain on to the next widget
// type. True means that a view was given the command, not that its text changed.
bool ReviewKeys::sendToTextView(QWidget* focused, int key, bool shifted) {
    const auto run = [key, shifted](auto* view) {
        if (!view) return false;
        switch (key) {
        case Qt::Key_Z:
            if (shifted) {
                view->redo();
            } else {
                view->undo();
            }
            return true;
        case Qt::Key_X:
            view->cut();
            return true;
        case Qt::Key_C:
            view->copy();
            return true;
        case Qt::Key_V:
            view->paste();
            return true;
        case Qt::Key_A:
            view->selectAll();
            return true;
        default:
            return false;
        }
    };
    return run(qobject_cast<QLineEdit*>(focused)) || run(qobject_cast<QTextEdit*>(focused)) ||
           run(qobject_cast<QPlainTextEdit*>(focused));
}

bool ReviewKeys::handleKey(QKeyEvent& event) {
    ReviewWindow& w = window_;
    const int key = event.key();
    if (key == 0 || key == Qt::Key_unknown) return false;
    // Keypad and layout-group flags are dropped because the comparisons below are exact: Ctrl with
    // a keypad key would otherwise match nothing.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    QWidget* const focused = QApplication::focusWidget();
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        // Redo exists for text alone; elsewhere the key is left unhandled.
        if (key == Qt::Key_Z) return isTextView(focused) && sendToTextView(focused, key, true);
        if (key == Qt::Key_E) {
            QToolButton* exportPopUp = w.bars().exportPopUp();
            if (exportPopUp && exportPopUp->menu()) {
                // The menu pops up without a loop of its own.
                exportPopUp->menu()->popup(exportPopUp->mapToGlobal(QPoint(0, exportPopUp->height())));
            }
            return true;
        }
        return false;
    }
    if (modifiers == (Qt::ControlModifier | Qt::AltModifier)) {
        if (key != Qt::Key_S) return false;
        w.bars().toggleSpeakers();
        return true;
    }
    if (modifiers != Qt::ControlModifier) return false;
    switch (key) {
    case Qt::Key_Apostrophe:
        w.playback().nextUncertain();
        return true;
    case Qt::Key_F:
        if (w.searchField()) {
            w.searchField()->setFocus(Qt::ShortcutFocusReason);
            w.searchField()->selectAll();
        }
        return true;
    case Qt::Key_E:
        w.wordCommands().toggleEditMode();
        return true;
    case Qt::Key_W:
        w.surface().window()->close();
        return true;
    case Qt::Key_Z:
        // Just one of the two undoes runs per press, and the key is consumed either way.
        if (isTextView(focused) && textViewUndoes(focused)) {
            sendToTextView(focused, key, false);
        } else {
            w.speakerCommands().undo();
        }
        return true;
    case Qt::Key_X:
    case Qt::Key_C:
    case Qt::Key_V:
    case Qt::Key_A:
        // Without a focused text view these stay unhandled, so another widget can still receive
        // them.
        return isTextView(focused) && sendToTextView(focused, key, false);
    default:
        return false;
    }
}

}  // namespace auren
