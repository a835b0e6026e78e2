#include "AurenApp/Keyboard/WindowMenuBar.hpp"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include "AurenApp/Keyboard/MenuRouter.hpp"

namespace auren {

WindowMenuBar::WindowMenuBar(const std::vector<MenuDescription>& menus, MenuRouter& router, QWidget* parent)
    : QMenuBar(parent), router_(router) {
    setObjectName(QStringLiteral("mainMenu"));
    setNativeMenuBar(false);
    for (const MenuDescription& description : menus) {
        QMenu* const menu = addMenu(QString::fromStdString(description.title));
        for (const MenuEntry& entry : description.entries) {
            if (entry.separator()) {
                menu->addSeparator();
                continue;
            }
            QAction* const action = menu->addAction(QString::fromStdString(entry.title));
            if (!entry.shortcut.empty()) {
                action->setShortcut(QKeySequence(QString::fromStdString(entry.shortcut), QKeySequence::PortableText));
                action->setShortcutContext(Qt::WindowShortcut);
            }
            // The toolkit's own roles would move items on some desktops.
            action->setMenuRole(QAction::NoRole);
            const MenuCommand command = *entry.command;
            const int tag = entry.tag;
            connect(action, &QAction::triggered, this, [this, command, tag] {
                router_.perform(command, tag);
                refresh();
            });
            items_.push_back(Item{action, entry});
        }
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { refreshMenu(menu); });
        windowMenu_ = menu;
    }
    refresh();
}

WindowMenuBar::~WindowMenuBar() = default;

void WindowMenuBar::refresh() {
    for (const Item& item : items_) {
        const MenuItemState state = router_.validate(*item.entry.command, item.entry.tag);
        item.action->setEnabled(state.enabled);
        item.action->setText(QString::fromStdString(state.title.value_or(item.entry.title)));
        item.action->setCheckable(state.checked.has_value());
        if (state.checked) item.action->setChecked(*state.checked);
    }
}

void WindowMenuBar::refreshMenu(QMenu* menu) {
    refresh();
    if (menu == windowMenu_) listWindows();
}

void WindowMenuBar::listWindows() {
    for (QAction* action : windowItems_) {
        windowMenu_->removeAction(action);
        action->deleteLater();
    }
    windowItems_.clear();
    const std::vector<QWidget*> windows = router_.windows();
    if (windows.empty()) return;
    windowItems_.push_back(windowMenu_->addSeparator());
    QWidget* const key = MenuRouter::keyWindow();
    for (QWidget* window : windows) {
        QAction* const action = windowMenu_->addAction(window->windowTitle());
        action->setCheckable(true);
        action->setChecked(window == key);
        QPointer<QWidget> shown(window);
        connect(action, &QAction::triggered, this, [shown] {
            if (shown.isNull()) return;
            if (shown->isMinimized()) shown->showNormal();
            shown->raise();
            shown->activateWindow();
        });
        windowItems_.push_back(action);
    }
}

QAction* WindowMenuBar::item(MenuCommand command, int tag) const {
    for (const Item& item : items_) {
        if (item.entry.command == command && item.entry.tag == tag) return item.action;
    }
    return nullptr;
}

std::vector<QAction*> WindowMenuBar::items(const std::string& title) const {
    for (QAction* top : actions()) {
        if (top->menu() != nullptr && top->text().toStdString() == title) {
            const QList<QAction*> inside = top->menu()->actions();
            return std::vector<QAction*>(inside.begin(), inside.end());
        }
    }
    return {};
}

}  // namespace auren
