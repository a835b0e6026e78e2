#include <QAction>
#include <QApplication>
#include <QWidget>
#include <QMenu>
#include <QSystemTrayIcon>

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
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget)) {
            for (QAction* action : menu->actions()) actions.push_back(action);
        }
    }
    ASSERT_EQ(actions.size(), 3U);
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    actions[2]->trigger();
    EXPECT_EQ(quits, 10);
}

TEST(TrayStatusItem, TheWaveformIconHasTheTraySizes) {
    apptests::testApplication();
    const QIcon icon = WaveformIcon::make();
    ASSERT_FALSE(icon.isNull());
    const QImage image = icon.pixmap(22, 22).toImage();
    ASSERT_EQ(image.width(), 22);
    // The plate is drawn: the centre is not transparent.
    EXPECT_GT(qAlpha(image.pixel(11, 11)), 0);
}

}  // namespace TrayStatusItemTests
}  // namespace auren
