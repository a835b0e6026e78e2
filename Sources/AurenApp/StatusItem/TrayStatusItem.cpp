#include "AurenApp/StatusItem/TrayStatusItem.hpp"

#include <QAction>
#include <QCursor>
#include <QKeySequence>
#include <QMetaObject>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include "AurenApp/StatusItem/WaveformIcon.hpp"

namespace auren {

namespace {

// The text of a menu line: its indent as two em spaces a level, then the
// title with every "&" doubled so that Qt shows it instead of taking it as a
// mnemonic.
QString trayItemText(const std::string& title, int indent) {
    QString text;
    for (int level = 0; level < indent; ++level) text += QString::fromUtf8("\u2003\u2003");
    return text + QString::fromStdString(title).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

TrayStatusItem::TrayStatusItem()
    : menu_(std::make_unique<QMenu>()),
      icon_(std::make_unique<QSystemTrayIcon>(WaveformIcon::make(false))),
      visibility_(std::make_shared<std::function<void(bool)>>()),
      reopen_(std::make_shared<std::function<void()>>()) {
    icon_->setToolTip(QString::fromUtf8(toolTip));
    menu_->setAccessibleName(QString::fromUtf8(accessibleName));
    menu_->setToolTipsVisible(true);
    icon_->setContextMenu(menu_.get());
    // A left click reopens the app once it says how, else it opens the menu
    // too, as the status item's one button does.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, menu_.get(),
                     [menu = menu_.get(), reopen = reopen_](QSystemTrayIcon::ActivationReason reason) {
                         if (reason != QSystemTrayIcon::Trigger) return;
                         if (*reopen) {
                             (*reopen)();
                         } else if (!menu->isVisible()) {
                             menu->popup(QCursor::pos());
                         }
                     });
    QObject::connect(menu_.get(), &QMenu::aboutToShow, menu_.get(), [visibility = visibility_] {
        if (*visibility) (*visibility)(true);
    });
    QObject::connect(menu_.get(), &QMenu::aboutToHide, menu_.get(), [this] {
        if (*visibility_) (*visibility_)(false);
        // After the chosen item's action: the menu's items go only once the
        // menu is closed.
        QMetaObject::invokeMethod(
            menu_.get(),
            [this] {
                if (!pending_ || menu_->isVisible()) return;
                std::vector<StatusMenuItem> items = std::move(*pending_);
                pending_.reset();
                showItems(std::move(items));
            },
            Qt::QueuedConnection);
    });
    icon_->show();
}

TrayStatusItem::~TrayStatusItem() {
    icon_->hide();
    icon_.reset();
    menu_.reset();
}

void TrayStatusItem::setReopenHandler(std::function<void()> handler) { *reopen_ = std::move(handler); }

void TrayStatusItem::showItems(std::vector<StatusMenuItem> items) {
    // An open menu stays as the user sees it; the latest items replace it
    // once it closes.
    if (menu_->isVisible()) {
        pending_ = std::move(items);
        return;
    }
    pending_.reset();
    statusLine_.clear();
    titles_.clear();
    indents_.clear();
    bool lineFound = false;
    // An item's own action may rebuild the menu: its action is deleted later.
    for (QAction* action : menu_->actions()) {
        menu_->removeAction(action);
        action->deleteLater();
    }
    for (StatusMenuItem& item : items) {
        titles_.push_back(item.separator ? std::string() : item.title);
        indents_.push_back(item.separator ? 0 : item.indent);
        if (item.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* const action = menu_->addAction(trayItemText(item.title, item.indent));
        action->setEnabled(item.enabled);
        if (!item.toolTip.empty()) action->setToolTip(QString::fromStdString(item.toolTip));
        if (!item.shortcut.empty()) {
            action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut), QKeySequence::PortableText));
        }
        if (!item.enabled && !lineFound) {
            statusLine_ = item.title;
            lineFound = true;
        }
        if (item.action) {
            QObject::connect(action, &QAction::triggered, menu_.get(), [run = std::move(item.action)] { run(); });
        }
    }
}

void TrayStatusItem::setToolTip(const std::string& toolTip) { icon_->setToolTip(QString::fromStdString(toolTip)); }

void TrayStatusItem::setMenuVisibilityHandler(std::function<void(bool open)> handler) { *visibility_ = std::move(handler); }

std::string TrayStatusItem::statusLine() const { return statusLine_; }

std::vector<std::string> TrayStatusItem::menuTitles() const { return titles_; }

void TrayStatusItem::retitle(std::size_t index, const std::string& title) {
    const QList<QAction*> actions = menu_->actions();
    if (index >= titles_.size() || index >= static_cast<std::size_t>(actions.size())) return;
    QAction* const action = actions[static_cast<qsizetype>(index)];
    if (action->isSeparator() || titles_[index] == title) return;
    titles_[index] = title;
    action->setText(trayItemText(title, indents_[index]));
    // The status line is the first disabled item's title.
    if (!action->isEnabled()) {
        for (std::size_t i = 0; i <= index; ++i) {
            QAction* const before = actions[static_cast<qsizetype>(i)];
            if (!before->isSeparator() && !before->isEnabled()) {
                if (i == index) statusLine_ = title;
                break;
            }
        }
    }
}

void TrayStatusItem::setRecordingMark(bool recording) {
    if (recording == recording_) return;
    recording_ = recording;
    icon_->setIcon(WaveformIcon::make(recording));
}

}  // namespace auren
