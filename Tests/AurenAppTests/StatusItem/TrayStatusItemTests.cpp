/*
 * Checks the tray item through its public calls and the real QMenu behind it: which entries a list
 * produces, when a new list takes effect and which action a choice runs. A list given while the
 * menu is closed replaces the entries at once; one given while it is open waits until the menu
 * closes. The last test reads single pixels of the waveform icon.
 */
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QPoint>
#include <QApplication>
#include <QWidget>
#include <QMenu>
#include <QSystemTrayIcon>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/StatusItem/TrayStatusItem.hpp"
#include "AurenApp/StatusItem/WaveformIcon.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace TrayStatusItemTests {

TEST(TrayStatusItem, ItsMenuHoldsTheStatusLineASeparatorAndQuit) {
    apptests::testApplication();
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "the fixture's tray host is not there";
    TrayStatusItem item;
    int quits = 0;
    item.showMenu("Could not read corrections.json; corrections are off until it is fixed or removed.",
                  [&] { ++quits; });
    // A separator appears in the titles as an empty string.
    EXPECT_EQ(item.menuTitles(),
              (std::vector<std::string>{
                  "Could not read corrections.json; corrections are off until it is fixed or removed.", "",
                  "Quit Murmel"}));

    // A second build replaces the first, it does not add to it.
    item.showMenu("Disabled", [&] { quits += 10; });
    EXPECT_EQ(item.menuTitles(), (std::vector<std::string>{"Disabled", "", "Quit Murmel"}));
    EXPECT_EQ(item.statusLine(), "Disabled");

    // Choosing the quit item calls the latest action once; the status line
    // cannot be chosen.
    std::vector<QAction*> actions;
    // The tray menu is found among the application's top-level widgets. Entries left over from the
    // first build would push the count above three.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions()) actions.push_back(action);
        }
    }
    ASSERT_EQ(actions.size(), 3U);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    actions[2]->trigger();
    // The first action adds 1 and the second adds 10, so 10 means the latest ran once: 11 would
    // mean both ran, 20 the latest twice.
    EXPECT_EQ(quits, 10);
}

TEST(TrayStatusItem, AnOpenMenuKeepsItsItemsUntilItCloses) {
    apptests::testApplication();
    TrayStatusItem item;
    std::vector<bool> visibility;
    item.setMenuVisibilityHandler([&](bool open) { visibility.push_back(open); });
    item.showItems({StatusMenuItem::line("Checking"), StatusMenuItem::divider(),
                    StatusMenuItem{"Quit Murmel", true, {}, [] {}, false}});
    // popup() returns at once, unlike exec(), so the test can go on while the menu is open.
    item.menu()->popup(QPoint(20, 20));
    ASSERT_TRUE(item.menu()->isVisible());

    item.showItems({StatusMenuItem{"Open Murmel", true, "Ctrl+0", [] {}, false}, StatusMenuItem::divider(),
                    StatusMenuItem{"Quit Murmel", true, {}, [] {}, false}});
    EXPECT_EQ(item.menuTitles(), (std::vector<std::string>{"Checking", "", "Quit Murmel"}));

    item.menu()->hide();
    QCoreApplication::processEvents();
    EXPECT_EQ(item.menuTitles(), (std::vector<std::string>{"Open Murmel", "", "Quit Murmel"}));
    // The new list starts with an ordinary entry and has no line() item, so there is no status
    // line.
    EXPECT_EQ(item.statusLine(), "");
    // Swapping the entries must not look like another opening or closing.
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
}

TEST(TrayStatusItem, AnItemsActionMayRebuildTheMenu) {
    apptests::testApplication();
    TrayStatusItem item;
    int rebuilt = 0;
    // Declared as std::function because the lambda names itself: each rebuilt entry carries this
    // same action.
    const std::function<void()> rebuild = [&] {
        ++rebuilt;
        item.showItems({StatusMenuItem::line("Copied"), StatusMenuItem{"Copy Result", true, {}, rebuild, false}});
    };
    rebuild();
    // The action replaces the list that its own entry belongs to while it is still running. The
    // entry is therefore fetched from the menu again for the next trigger.
    item.menu()->actions().back()->trigger();
    item.menu()->actions().back()->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One direct call and two triggers.
    EXPECT_EQ(rebuilt, 3);
    EXPECT_EQ(item.menuTitles(), (std::vector<std::string>{"Copied", "Copy Result"}));
}

TEST(TrayStatusItem, TheWaveformIconHasTheTraySizes) {
    apptests::testApplication();
    const QIcon icon = WaveformIcon::make();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(22, 22).toImage();
    // QIcon may return a smaller pixmap than asked for, so the size is checked before pixels are
    // read by position.
    ASSERT_EQ(image.width(), 22);
    // The plate is drawn: the centre is not transparent.
    EXPECT_GT(qAlpha(image.pixel(11, 11)), 0);

    // While a meeting records, a red dot covers the lower right corner.
    const QImage marked = WaveformIcon::make(true).pixmap(22, 22).toImage();
    const QRgb dot = marked.pixel(16, 16);
    EXPECT_GT(qRed(dot), 200);
    EXPECT_LT(qGreen(dot), 80);
    // The same pixel differs without the mark, so the red comes from the dot and not from the
    // plate.
    EXPECT_NE(image.pixel(16, 16), dot);
}

}  // namespace TrayStatusItemTests
}  // namespace auren
