#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QMainWindow>
#include <QPointer>

#include "AurenAppModel/Keyboard/MenuCommand.hpp"
#include "AurenApp/Keyboard/MenuRouter.hpp"

class QKeyEvent;

namespace auren {

class EscapeFilter;
class MenuResponder;
class WindowMenuBar;

// The keyboard user's way around the app: the menu bar every window of the
// app carries (Murmel, Edit, View, Go, Window), its commands carried to the
// key window or the application by one router, and the filter that lets a
// bare Escape close the key window. Installed once by the application's
// delegate, which owns it; windows are attached as they are made. Used on
// the GUI thread.
class AppKeyboard {
public:
    static constexpr const char* hideSidebarTitle = "Hide Sidebar";
    static constexpr const char* showSidebarTitle = "Show Sidebar";
    static constexpr const char* hideSpeakersTitle = "Hide Speakers";
    static constexpr const char* showSpeakersTitle = "Show Speakers";

    AppKeyboard();
    ~AppKeyboard();
    AppKeyboard(const AppKeyboard&) = delete;
    AppKeyboard& operator=(const AppKeyboard&) = delete;

    // The menus, in order; "Check for Updates…" only with `checkForUpdates`.
    static std::vector<MenuDescription> mainMenu(bool checkForUpdates);
    // Gives every attached window the menu bar of `mainMenu`, and those
    // attached later; the first call also installs the Escape filter, which
    // asks `isDictating` and stays while this object lives (a later call
    // only replaces the menu bars).
    void install(bool checkForUpdates, std::function<bool()> isDictating);
    bool installed() const noexcept { return installed_; }

    // Whether a bare Escape closes the key window, and if so closes it (or
    // lets the window take Escape itself): not with Shift, Control, Alt or
    // Meta held, while a modal window runs or a pop-up is open (a menu, a
    // combo box's list), while dictating, without a key window or one that
    // has no close button, with a window-modal dialog on it, or while its
    // focus is in an editable text field.
    static bool closeOnEscape(const QKeyEvent& event, const std::function<bool()>& isDictating);

    // The answerer of the application's commands (null: none).
    void setApplicationResponder(MenuResponder* responder) noexcept { router_.setApplicationResponder(responder); }
    // A window of the app with its answerer: listed in the Window menu and
    // given the menu bar once installed. Both must outlive their attachment.
    void attach(QMainWindow& window, MenuResponder* responder);
    void detach(QMainWindow& window);
    // The window's menu bar; null before `install` or for a window never
    // attached.
    WindowMenuBar* menuBar(const QMainWindow& window) const;
    // The states of every bar's items, asked again.
    void refresh();

    MenuRouter& router() noexcept { return router_; }

private:
    struct Attached {
        QPointer<QMainWindow> window;
        MenuResponder* responder = nullptr;
        QPointer<WindowMenuBar> bar;
    };

    void giveMenuBar(Attached& attached);

    MenuRouter router_;
    std::vector<Attached> attached_;
    std::vector<MenuDescription> menus_;
    std::unique_ptr<EscapeFilter> escapeFilter_;
    std::unique_ptr<QObject> focusWatch_;
    bool installed_ = false;
};

}  // namespace auren
