/*
 * Sees key events of one top-level window ahead of its widgets, through an event filter on the
 * application, and offers them to handlers set from outside. Qt may send a ShortcutOverride before
 * the KeyPress of the same stroke, so route carries the first event's outcome to the second in
 * consumeNext_ and askedShortcut_. Between them these keep a stroke from reaching keyHandler
 * twice. While a field is closed for a join, refuses holds back keys that would otherwise act on
 * the window.
 */
#include "AurenApp/Review/Window/ReviewKeyWindow.hpp"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

namespace auren {

ReviewKeyWindow::ReviewKeyWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    refuse = [] { QApplication::beep(); };
    resize(initialWidth, initialHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // An application filter sees events of every window; eventFilter narrows them to this one.
    qApp->installEventFilter(this);
}

ReviewKeyWindow::~ReviewKeyWindow() {
    // The application object may already be gone when the window is destroyed.
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

bool ReviewKeyWindow::isModifierKey(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

bool ReviewKeyWindow::isSpecialKey(int key) {
    // Qt numbers every key that is no character from Key_Escape up.
    return key >= Qt::Key_Escape && key != Qt::Key_unknown;
}

bool ReviewKeyWindow::refusedWhileFieldClosed(Qt::KeyboardModifiers modifiers, bool special) {
    // Only Ctrl with a character key passes: Ctrl+Z is let through, while plain Z, Ctrl+Left and
    // F5 are refused.
    return !modifiers.testFlag(Qt::ControlModifier) || special;
}

bool ReviewKeyWindow::isEditableText(const QWidget* widget) {
    if (widget == nullptr) return false;
    // A read-only field takes no typing, so having the focus there does not exempt a key from
    // refusal.
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
    return false;
}

bool ReviewKeyWindow::refuses(const QKeyEvent& event, const QWidget* responder) const {
    if (event.type() != QEvent::KeyPress && event.type() != QEvent::ShortcutOverride) return false;
    if (isModifierKey(event.key())) return false;
    if (!fieldClosedForJoin) return false;
    // An unset condition leaves the refusal in force; a set one lifts it as soon as it returns
    // false.
    if (fieldClosedWhile && !fieldClosedWhile()) return false;
    const QWidget* focused = responder != nullptr ? responder : focusWidget();
    if (isEditableText(focused)) return false;
    return refusedWhileFieldClosed(event.modifiers(), isSpecialKey(event.key()));
}

bool ReviewKeyWindow::route(QObject* receiver, QKeyEvent& event, QWidget& scope) {
    QWidget* focused = QApplication::focusWidget();
    // Focus in another window counts as none, and the first delivery is then expected at the
    // window itself.
    if (focused == nullptr || focused->window() != &scope) focused = nullptr;
    // Only the first delivery: a key a widget ignores travels on to its
    // parents, and is not routed again.
    if (receiver != (focused != nullptr ? static_cast<QObject*>(focused) : static_cast<QObject*>(&scope))) return false;
    if (isModifierKey(event.key())) return false;
    const Pressed pressed{event.key(), event.modifiers()};
    if (event.type() == QEvent::ShortcutOverride) {
        // Each override starts a new stroke, so what was remembered from an earlier one cannot
        // swallow a later press.
        consumeNext_.reset();
        askedShortcut_.reset();
        if (refuses(event, focused)) {
            // The press comes as a key and is refused then.
            event.accept();
            return true;
        }
        if (keyHandler && keyHandler(event)) {
            event.accept();
            // The handler has already acted, so the press that follows is swallowed instead of
            // acting again.
            consumeNext_ = pressed;
            return true;
        }
        // The handler was asked and declined; remembering the key keeps the press from asking it
        // again.
        askedShortcut_ = pressed;
        if (event.key() == Qt::Key_Escape && isEditableText(focused)) {
            // Escape belongs to the text field, not to a shortcut.
            event.accept();
            return true;
        }
        return false;
    }
    if (event.type() != QEvent::KeyPress) return false;
    if (consumeNext_ == pressed) {
        consumeNext_.reset();
        return true;
    }
    const bool asked = askedShortcut_ == pressed;
    askedShortcut_.reset();
    if (refuses(event, focused)) {
        if (refuse) refuse();
        return true;
    }
    // Reached with `asked` false when no matching override came before the press, so the handler
    // gets its one chance here.
    if (!asked && keyHandler && keyHandler(event)) return true;
    if (event.key() == Qt::Key_Escape && isEditableText(focused)) return false;
    // Playback comes last, after refusal, the key handler and Escape in a text field. False lets
    // the key go on to the widget.
    return playbackKeyHandler && playbackKeyHandler(event);
}

bool ReviewKeyWindow::eventFilter(QObject* watched, QEvent* event) {
    // Both types arrive as QKeyEvent, which the cast below relies on.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != this) return false;
    return route(watched, *static_cast<QKeyEvent*>(event), *this);
}

void ReviewKeyWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && onActivationChange) onActivationChange(isActiveWindow());
}

void ReviewKeyWindow::closeEvent(QCloseEvent* event) {
    // A veto leaves the window open and `onClose` uncalled; without a `shouldClose` the window
    // closes.
    if (shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    if (onClose) onClose();
}

void ReviewKeyWindow::setContentView(QWidget* view) {
    // The previous view is deleted, so a caller who wants to keep it calls takeContentView first.
    if (content_) delete takeContentView();
    content_ = view;
    if (view != nullptr) layout()->addWidget(view);
}

QWidget* ReviewKeyWindow::takeContentView() {
    QWidget* view = content_;
    if (view == nullptr) return nullptr;
    layout()->removeWidget(view);
    // Removing a widget from a layout leaves its parent unchanged. Clearing the parent hands the
    // view to the caller, who must then delete it or give it a new parent.
    view->setParent(nullptr);
    content_ = nullptr;
    return view;
}

}  // namespace auren
