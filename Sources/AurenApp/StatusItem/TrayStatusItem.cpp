#include "AurenApp/StatusItem/TrayStatusItem.hpp"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include "AurenApp/StatusItem/WaveformIcon.hpp"

namespace auren {

TrayStatusItem::TrayStatusItem()
    : menu_(std::make_unique<QMenu>()), icon_(std::make_unique<QSystemTrayIcon>(WaveformIcon::make())) {
    icon_->setToolTip(QString::fromUtf8(toolTip));
    menu_->setAccessibleName(QString::fromUtf8(accessibleName));
    icon_->setContextMenu(menu_.get());
    // A left click opens the menu too, as the status item's one button does.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, menu_.get(),
                     [menu = menu_.get()](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger && !menu->isVisible()) menu->popup(QCursor::pos());
                     });
    icon_->show();
}

TrayStatusItem::~TrayStatusItem() {
    icon_->hide();
    icon_.reset();
    menu_.reset();
}

void TrayStatusItem::showMenu(const std::string& statusLine, std::function<void()> onQuit) {
    statusLine_ = statusLine;
    menu_->clear();
    QAction* const status = menu_->addAction(QString::fromStdString(statusLine));
    status->setEnabled(false);
    menu_->addSeparator();
    QAction* const quit = menu_->addAction(QString::fromUtf8(quitTitle));
    QObject::connect(quit, &QAction::triggered, menu_.get(), [onQuit = std::move(onQuit)] {
        if (onQuit) onQuit();
    });
}

std::string TrayStatusItem::statusLine() const { return statusLine_; }

std::vector<std::string> TrayStatusItem::menuTitles() const {
    std::vector<std::string> titles;
    for (QAction* action : menu_->actions()) {
        titles.push_back(action->isSeparator() ? std::string() : action->text().toStdString());
    }
    return titles;
}

}  // namespace auren
