/*
 * Decides who answers a menu command and whether it is enabled. Editing commands go straight to
 * the focused widget of the key window and never reach a responder. Other commands are offered to
 * the key window's responder, then to the application's, and last to the built-in handling of
 * Close and Minimize; the first that gives an answer settles it. Performing repeats the validation
 * first and then walks the same order, so the two functions must be changed together.
 */
#include "AurenApp/Keyboard/MenuRouter.hpp"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTextEdit>

namespace auren {

namespace {

bool routerIsEditCommand(MenuCommand command) {
    switch (command) {
        case MenuCommand::undo:
        case MenuCommand::redo:
        case MenuCommand::cut:
        case MenuCommand::copy:
        case MenuCommand::paste:
        case MenuCommand::selectAll:
            return true;
        default:
            return false;
    }
}

bool routerClipboardHasText() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // Only text counts: with just an image on the clipboard, Paste stays disabled for a line edit.
    return clipboard != nullptr && !clipboard->text().isEmpty();
}

// Whether the field can do `command` now.
bool routerLineEditCan(const QLineEdit& field, MenuCommand command) {
    // False for a password field or another one that masks its input. Cut and Copy are refused
    // there so the hidden text does not reach the clipboard, while pasting, undoing and selecting
    // still work.
    const bool shown = field.echoMode() == QLineEdit::Normal;
    switch (command) {
        case MenuCommand::undo:
            return !field.isReadOnly() && field.isUndoAvailable();
        case MenuCommand::redo:
            return !field.isReadOnly() && field.isRedoAvailable();
        case MenuCommand::cut:
            return !field.isReadOnly() && shown && field.hasSelectedText();
        case MenuCommand::copy:
            return shown && field.hasSelectedText();
        case MenuCommand::paste:
            return !field.isReadOnly() && routerClipboardHasText();
        case MenuCommand::selectAll:
            return !field.text().isEmpty();
        default:
            return false;
    }
}

// QTextEdit and QPlainTextEdit have no common base class with these members, only the same names,
// so a template serves both.
template <class TextView>
bool routerTextViewCan(const TextView& view, MenuCommand command) {
    const bool editable = !view.isReadOnly();
    switch (command) {
        case MenuCommand::undo:
            return editable && view.document()->isUndoAvailable();
        case MenuCommand::redo:
            return editable && view.document()->isRedoAvailable();
        case MenuCommand::cut:
            return editable && view.textCursor().hasSelection();
        case MenuCommand::copy:
            return view.textCursor().hasSelection();
        case MenuCommand::paste:
            // The view itself is asked instead of the clipboard's text, because a rich text view
            // can also take content that is not plain text.
            return editable && view.canPaste();
        case MenuCommand::selectAll:
            return !view.document()->isEmpty();
        default:
            return false;
    }
}

template <class Field>
void routerEdit(Field& field, MenuCommand command) {
    switch (command) {
        case MenuCommand::undo:
            field.undo();
            return;
        case MenuCommand::redo:
            field.redo();
            return;
        case MenuCommand::cut:
            field.cut();
            return;
        case MenuCommand::copy:
            field.copy();
            return;
        case MenuCommand::paste:
            field.paste();
            return;
        case MenuCommand::selectAll:
            field.selectAll();
            return;
        default:
            return;
    }
}

bool routerListSelectsAll(const QAbstractItemView& list) {
    // In the other selection modes, selecting everything is impossible or not meant, so Select All
    // is disabled for them.
    return list.selectionMode() == QAbstractItemView::ExtendedSelection ||
           list.selectionMode() == QAbstractItemView::MultiSelection;
}

// The focused widget of the key window.
QWidget* routerFocus() {
    QWidget* const key = MenuRouter::keyWindow();
    QWidget* const focus = QApplication::focusWidget();
    // The focus has to lie in the key window itself; otherwise an editing command could change
    // text in a window other than the one the user is working in.
    if (key == nullptr || focus == nullptr || focus->window() != key) return nullptr;
    return focus;
}

bool routerEditEnabled(MenuCommand command) {
    QWidget* const focus = routerFocus();
    if (const auto* field = qobject_cast<const QLineEdit*>(focus)) return routerLineEditCan(*field, command);
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return routerTextViewCan(*text, command);
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return routerTextViewCan(*plain, command);
    if (const auto* list = qobject_cast<const QAbstractItemView*>(focus)) {
        // Select All is the only editing command a list answers; Copy, Paste and the rest are
        // disabled while it has the focus.
        return command == MenuCommand::selectAll && routerListSelectsAll(*list) && list->model() != nullptr;
    }
    return false;
}

void routerPerformEdit(MenuCommand command) {
    QWidget* const focus = routerFocus();
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        routerEdit(*field, command);
    } else if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        routerEdit(*text, command);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        routerEdit(*plain, command);
    } else if (auto* list = qobject_cast<QAbstractItemView*>(focus)) {
        if (command == MenuCommand::selectAll) list->selectAll();
    }
}

}  // namespace

MenuRouter::MenuRouter() = default;

MenuRouter::~MenuRouter() = default;

void MenuRouter::addWindow(QWidget* window, MenuResponder* responder) {
    if (window == nullptr) return;
    // A window added again is moved to the end with its new responder instead of being listed
    // twice: with A and B listed, adding A again gives B, A.
    removeWindow(window);
    windows_.push_back(Entry{window, responder});
}

void MenuRouter::removeWindow(QWidget* window) {
    // Entries of windows destroyed in the meantime are dropped on the same pass.
    std::erase_if(windows_, [window](const Entry& entry) { return entry.window.isNull() || entry.window == window; });
}

std::vector<QWidget*> MenuRouter::windows() const {
    std::vector<QWidget*> shown;
    for (const Entry& entry : windows_) {
        // A hidden window stays registered and is merely left out, so it is listed again once it
        // is shown.
        if (!entry.window.isNull() && entry.window->isVisible()) shown.push_back(entry.window.data());
    }
    return shown;
}

QWidget* MenuRouter::keyWindow() { return QApplication::activeWindow(); }

bool MenuRouter::closable(const QWidget& window) {
    const Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType type = window.windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop) return false;
    // A window without a frame has no title bar, and so no close button.
    if (flags.testFlag(Qt::FramelessWindowHint)) return false;
    // With the customize hint set, the title bar has just the buttons asked for by flags; without
    // it, the window gets the usual ones, close included.
    if (flags.testFlag(Qt::CustomizeWindowHint)) return flags.testFlag(Qt::WindowCloseButtonHint);
    return true;
}

bool MenuRouter::minimizable(const QWidget& window) {
    // Dialogs and sheets are refused even when their flags ask for a minimize button, and so is
    // each window that cannot be closed.
    if (!closable(window) || window.windowType() == Qt::Dialog || window.windowType() == Qt::Sheet) {
        return false;
    }
    const Qt::WindowFlags flags = window.windowFlags();
    if (flags.testFlag(Qt::CustomizeWindowHint)) return flags.testFlag(Qt::WindowMinimizeButtonHint);
    return true;
}

MenuResponder* MenuRouter::responderOf(const QWidget* window) const {
    if (window == nullptr) return nullptr;
    for (const Entry& entry : windows_) {
        // The responder may itself be null for a listed window; the caller then goes on to the
        // application, just as for an unlisted one.
        if (entry.window == window) return entry.responder;
    }
    return nullptr;
}

MenuItemState MenuRouter::validate(MenuCommand command, int tag) const {
    if (routerIsEditCommand(command)) return MenuItemState{.enabled = routerEditEnabled(command)};
    QWidget* const key = keyWindow();
    if (MenuResponder* const window = responderOf(key)) {
        // A disabled answer ends the search too. For example, when the main window reports a
        // review command as disabled, the application is not asked and cannot enable it.
        if (std::optional<MenuItemState> answer = window->validate(command, tag)) return *answer;
    }
    if (application_ != nullptr) {
        if (std::optional<MenuItemState> answer = application_->validate(command, tag)) return *answer;
    }
    // Reached only when neither responder answered, so a window can replace the standard Close by
    // answering the command itself.
    if (command == MenuCommand::performClose) return MenuItemState{.enabled = key != nullptr && closable(*key)};
    if (command == MenuCommand::performMiniaturize) {
        return MenuItemState{.enabled = key != nullptr && minimizable(*key)};
    }
    return MenuItemState{};
}

void MenuRouter::perform(MenuCommand command, int tag) {
    // The state shown in the menu may be out of date by now, for instance after the selection
    // changed without the focus moving, so it is asked again before anything is done.
    if (!validate(command, tag).enabled) {
        QApplication::beep();
        return;
    }
    if (routerIsEditCommand(command)) {
        routerPerformEdit(command);
        return;
    }
    QWidget* const key = keyWindow();
    // Asked again just to learn who answers. The check above passed, and it took the first answer
    // in this same order, so the first responder that answers here is the one that reported the
    // command as enabled.
    if (MenuResponder* const window = responderOf(key); window != nullptr && window->validate(command, tag)) {
        window->perform(command, tag);
        return;
    }
    if (application_ != nullptr && application_->validate(command, tag)) {
        application_->perform(command, tag);
        return;
    }
    if (command == MenuCommand::performClose && key != nullptr) {
        // Asks the window to close, which its close event may still refuse.
        key->close();
    } else if (command == MenuCommand::performMiniaturize && key != nullptr) {
        key->showMinimized();
    }
}

}  // namespace auren
