/*
 * Builds the app's menus, puts a menu bar made from them on each attached window and decides when
 * a bare Escape closes the key window. Windows may be attached before or after the install: the
 * early ones wait in the list without a bar, the later ones get theirs at once. The bars send
 * their commands through the one shared router and are refreshed whenever the focus moves, because
 * the state of many items depends on the focused widget. The windows own their bars, so both are
 * held here by pointers that turn null when the object goes.
 */
#include "AurenApp/Keyboard/AppKeyboard.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "AurenApp/Keyboard/EscapeFilter.hpp"
#include "AurenApp/Keyboard/WindowMenuBar.hpp"
#include "AurenAppModel/MainWindow/MainSection.hpp"

namespace auren {

namespace {

MenuEntry keyboardItem(std::string title, MenuCommand command, std::string shortcut = {}, int tag = 0) {
    return MenuEntry{std::move(title), command, tag, std::move(shortcut)};
}

// An entry left at its defaults, without a title, stands for the dividing line between groups.
MenuEntry keyboardSeparator() { return MenuEntry{}; }

// The focus is in a text the user can change.
bool keyboardEditsText(const QWidget* focus) {
    // A cast from null gives null, so no focus at all falls through to false. A read-only field
    // counts as not being edited, which lets Escape close a window that merely shows selectable
    // text.
    if (const auto* field = qobject_cast<const QLineEdit*>(focus)) return !field->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    // The line edit inside a spin box hands its focus to the box, so the box itself has to be
    // tested too.
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    return false;
}

// A window-modal dialog is shown on `window` (the toolkit's sheet).
bool keyboardHasSheet(const QWidget& window) {
    // The search goes through all descendants, since a dialog may be parented to a widget deep in
    // the window. A dialog stays a child object of its parent although it is a window of its own,
    // which is what isWindow() picks out.
    const QList<QWidget*> children = window.findChildren<QWidget*>();
    return std::any_of(children.begin(), children.end(), [](const QWidget* child) {
        return child->isWindow() && child->isVisible() && child->windowModality() == Qt::WindowModal;
    });
}

}  // namespace

AppKeyboard::AppKeyboard() = default;

AppKeyboard::~AppKeyboard() {
    // The application may already be destroyed at this point; then there is nothing left to take
    // the filter from.
    if (escapeFilter_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeEventFilter(escapeFilter_.get());
    }
    // The bars' items reach the router: they go first.
    for (Attached& attached : attached_) delete attached.bar.data();
}

std::vector<MenuDescription> AppKeyboard::mainMenu(bool checkForUpdates) {
    MenuDescription application{"Murmel", {keyboardItem("About Murmel", MenuCommand::showAbout)}};
    if (checkForUpdates) {
        application.entries.push_back(keyboardItem("Check for Updates\u2026", MenuCommand::checkForUpdates));
    }
    // Appended after the optional update item, so that item always sits directly below About and
    // above the first divider.
    application.entries.insert(application.entries.end(),
                               {keyboardSeparator(), keyboardItem("Settings\u2026", MenuCommand::showSettings, "Ctrl+,"),
                                keyboardSeparator(), keyboardItem("Quit Murmel", MenuCommand::terminate, "Ctrl+Q")});
    MenuDescription edit{"Edit",
                         {keyboardItem("Undo", MenuCommand::undo, "Ctrl+Z"),
                          keyboardItem("Redo", MenuCommand::redo, "Ctrl+Shift+Z"), keyboardSeparator(),
                          keyboardItem("Cut", MenuCommand::cut, "Ctrl+X"),
                          keyboardItem("Copy", MenuCommand::copy, "Ctrl+C"),
                          keyboardItem("Paste", MenuCommand::paste, "Ctrl+V"),
                          keyboardItem("Select All", MenuCommand::selectAll, "Ctrl+A"), keyboardSeparator(),
                          keyboardItem("Find\u2026", MenuCommand::focusSearch, "Ctrl+F"), keyboardSeparator(),
                          keyboardItem("Restore Deleted Words\u2026", MenuCommand::restoreDeletedWords)}};
    // Control-Cmd-S and Option-Cmd-S elsewhere: both would be Ctrl+S here.
    MenuDescription view{"View",
                         {keyboardItem(hideSidebarTitle, MenuCommand::toggleSidebar, "Ctrl+Shift+S"),
                          keyboardSeparator(), keyboardItem(hideSpeakersTitle, MenuCommand::toggleSpeakers, "Ctrl+Alt+S"),
                          keyboardItem("Show Short Interjections", MenuCommand::toggleShortInterjections)}};
    MenuDescription go{"Go", {}};
    for (const MainSection section : MainSections::all) {
        // Settings has its own item in the application menu, with Ctrl+comma.
        if (section == MainSection::settings) continue;
        const int tag = MainSections::tag(section);
        // The digit comes from the section's tag and not from its place in this menu, so skipping
        // a section renumbers no other: tag 0 gets Ctrl+1 and tag 2 gets Ctrl+3. All these entries
        // share one command, and the tag passed along tells which section is meant.
        go.entries.push_back(keyboardItem(std::string(MainSections::title(section)), MenuCommand::showMainSection,
                                          "Ctrl+" + std::to_string(tag + 1), tag));
    }
    MenuDescription window{"Window",
                           {keyboardItem("Close", MenuCommand::performClose, "Ctrl+W"),
                            keyboardItem("Minimize", MenuCommand::performMiniaturize, "Ctrl+M"), keyboardSeparator(),
                            keyboardItem("Murmel", MenuCommand::showMainWindow, "Ctrl+0")}};
    return {std::move(application), std::move(edit), std::move(view), std::move(go), std::move(window)};
}

void AppKeyboard::install(bool checkForUpdates, std::function<bool()> isDictating) {
    // The menus are stored before any bar is made, because giveMenuBar builds from them, both in
    // the loop below and for windows attached later.
    menus_ = mainMenu(checkForUpdates);
    installed_ = true;
    for (Attached& attached : attached_) giveMenuBar(attached);
    // Without an application there are no key events to watch.
    if (escapeFilter_ || QCoreApplication::instance() == nullptr) return;
    escapeFilter_ = std::make_unique<EscapeFilter>(std::move(isDictating));
    QCoreApplication::instance()->installEventFilter(escapeFilter_.get());
    // Serves only as the context of the connection below: destroying it cuts the connection, so
    // the lambda cannot run on a keyboard object that is gone.
    focusWatch_ = std::make_unique<QObject>();
    // Undo, Cut, Copy and the other editing items are enabled by what the focused widget can do,
    // so their states go stale as soon as the focus moves.
    QObject::connect(qApp, &QApplication::focusChanged, focusWatch_.get(), [this] { refresh(); });
}

bool AppKeyboard::closeOnEscape(const QKeyEvent& event, const std::function<bool()>& isDictating) {
    // 1. A bare Escape (the keypad's and the lock keys' states do not count).
    constexpr Qt::KeyboardModifiers held =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (event.key() != Qt::Key_Escape || (event.modifiers() & held) != Qt::NoModifier) return false;
    // 2. No modal window runs, and no pop-up is open (a menu, a combo box's
    // list): Escape closes the pop-up alone.
    if (QApplication::activeModalWidget() != nullptr || QApplication::activePopupWidget() != nullptr) return false;
    // 3. No dictation runs.
    if (isDictating && isDictating()) return false;
    // 4. A key window that can close.
    QWidget* const key = MenuRouter::keyWindow();
    // Without a key window, as when another application is active, the press is left alone.
    if (key == nullptr || !MenuRouter::closable(*key)) return false;
    // 5. No sheet on it.
    if (keyboardHasSheet(*key)) return false;
    // 6. No text being edited in it.
    if (keyboardEditsText(QApplication::focusWidget())) return false;
    // A dialog takes Escape itself, as its cancel key; a shortcut bound to
    // Escape has taken the key before it comes here.
    if (qobject_cast<QDialog*>(key) != nullptr) return false;
    // The window may still turn the close down in its close event. The result is not looked at:
    // the press counts as used either way and goes no further.
    key->close();
    return true;
}

void AppKeyboard::attach(QMainWindow& window, MenuResponder* responder) {
    // Makes attaching the same window again harmless: its old entry and bar go first, so it is
    // never listed twice and the new responder replaces the old one.
    detach(window);
    router_.addWindow(&window, responder);
    attached_.push_back(Attached{&window, responder, nullptr});
    // Before the install there are no menus to build from; the entry keeps a null bar until
    // install reaches it.
    if (installed_) giveMenuBar(attached_.back());
}

void AppKeyboard::detach(QMainWindow& window) {
    router_.removeWindow(&window);
    // The bar is deleted while its entry still points to it; once the entry is erased, nothing
    // here could find it. Deleting a null pointer does nothing, which covers a window that never
    // got a bar.
    for (Attached& attached : attached_) {
        if (attached.window == &window) delete attached.bar.data();
    }
    // Entries whose window was destroyed without being detached are swept out here as well.
    std::erase_if(attached_, [&window](const Attached& attached) {
        return attached.window.isNull() || attached.window == &window;
    });
}

WindowMenuBar* AppKeyboard::menuBar(const QMainWindow& window) const {
    for (const Attached& attached : attached_) {
        if (attached.window == &window) return attached.bar.data();
    }
    return nullptr;
}

void AppKeyboard::refresh() {
    for (const Attached& attached : attached_) {
        // Null before the install, and after a window was destroyed together with its bar while
        // its entry is still listed.
        if (!attached.bar.isNull()) attached.bar->refresh();
    }
}

void AppKeyboard::giveMenuBar(Attached& attached) {
    // An entry can outlive its window until the next detach clears it.
    if (attached.window.isNull()) return;
    auto* const bar = new WindowMenuBar(menus_, router_, attached.window.data());
    // The window takes the bar and drops the one it had.
    attached.window->setMenuBar(bar);
    attached.bar = bar;
}

}  // namespace auren
