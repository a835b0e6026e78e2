#pragma once

#include <vector>

#include <QPointer>
#include <QWidget>

#include "AurenAppModel/Keyboard/MenuResponder.hpp"

namespace auren {

// Carries each command of the menu bar to what answers it, since Qt has no
// responder chain: the focused text field of the key window for the Edit
// commands, then the key window's own answerer (the main window, a review
// window), then the application's, and last the standard window commands
// (Close, Minimize) on the key window. It keeps the app's windows in the
// order they were added, for the Window menu. Used on the GUI thread.
class MenuRouter {
public:
    MenuRouter();
    ~MenuRouter();
    MenuRouter(const MenuRouter&) = delete;
    MenuRouter& operator=(const MenuRouter&) = delete;

    // The application's answerer (null: none); it must outlive its use here.
    void setApplicationResponder(MenuResponder* responder) noexcept { application_ = responder; }
    // A window of the app with its answerer (null: none), kept until it goes
    // or is removed.
    void addWindow(QWidget* window, MenuResponder* responder);
    void removeWindow(QWidget* window);
    // The app's windows on screen, in the order they were added.
    std::vector<QWidget*> windows() const;

    // The active window, when there is one.
    static QWidget* keyWindow();
    // The window has a close button (a frameless window, a pop-up or a
    // splash has none) / can be minimised (a dialog cannot).
    static bool closable(const QWidget& window);
    static bool minimizable(const QWidget& window);
    // How an item of `command` shows now.
    MenuItemState validate(MenuCommand command, int tag) const;
    // Carries out `command` when it is enabled now; beeps otherwise.
    void perform(MenuCommand command, int tag);

private:
    struct Entry {
        QPointer<QWidget> window;
        MenuResponder* responder = nullptr;
    };

    MenuResponder* responderOf(const QWidget* window) const;

    std::vector<Entry> windows_;
    MenuResponder* application_ = nullptr;
};

}  // namespace auren
