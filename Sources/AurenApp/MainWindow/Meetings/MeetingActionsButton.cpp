/*
 * Builds a menu on each click, runs it and destroys it when popUp returns, so no menu outlives its
 * click.
 */
#include "AurenApp/MainWindow/Meetings/MeetingActionsButton.hpp"

#include <QMenu>
#include <QPalette>
#include <QPointer>

#include "AurenApp/MainWindow/Widgets/SymbolImage.hpp"

namespace auren {

MeetingActionsButton::MeetingActionsButton(QWidget* parent) : QToolButton(parent) {
    setIcon(SymbolImage::icon("ellipsis", palette().color(QPalette::ButtonText)));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(false);
    setToolTip(QStringLiteral("More actions"));
    setAccessibleName(QStringLiteral("More actions"));
    setSmall(false);
    connect(this, &QToolButton::clicked, this, [this] { popUp(); });
}

MeetingActionsButton::~MeetingActionsButton() = default;

void MeetingActionsButton::setSmall(bool small) { setIconSize(small ? QSize(14, 14) : QSize(16, 16)); }

void MeetingActionsButton::popUp() {
    if (!makeMenu) return;
    std::unique_ptr<QMenu> menu = makeMenu();
    if (!menu || menu->isEmpty()) return;
    // exec runs a nested event loop in which this button can be deleted; the guarded pointer then
    // turns null. The menu itself is held by the local unique_ptr, not by the button.
    const QPointer<MeetingActionsButton> alive(this);
    // Holds the pressed look by hand for as long as the menu is open.
    setDown(true);
    menu->exec(mapToGlobal(QPoint(0, height())));
    // A chosen item may have let the button go while the menu was open.
    if (alive) setDown(false);
}

}  // namespace auren
