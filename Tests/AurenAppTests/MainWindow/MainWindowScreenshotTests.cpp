/*
 * Renders the main window with a placeholder section and a ready status, then compares the grabbed
 * picture with a stored one. The application and fixed look are set up before any widget exists,
 * since Qt needs its application object first. The controller then gets its status and size, is
 * shown, and is grabbed only once active and without focus.
 */
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestPaths.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MainWindowScreenshotTests {

// A section that shows an empty state, as a placeholder pane does.
QWidget* placeholderPane() {
    auto* pane = new QWidget;
    auto* layout = new QVBoxLayout(pane);
    auto* empty = new SectionEmptyView(pane);
    empty->show(SectionEmptyView::Content{"mic", "No dictations yet",
                                          "Hold Right Alt in any app, speak, and release. Each dictation you finish "
                                          "appears here.",
                                          "Open Settings", true},
                true);
    layout->addWidget(empty);
    return pane;
}

TEST(MainWindowScreenshot, TheWindowWithAPlaceholderSectionAndAStatusCardLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    // The defaults live under a fresh home, so settings kept by another run cannot change the
    // picture.
    const std::filesystem::path config =
        std::filesystem::path(apptests::AppDisplay::shared().freshHome("main-window-screenshot").at("HOME")) /
        "config";
    // The factory ignores which section is asked for, so whatever the controller builds shows the
    // same placeholder pane.
    MainWindowController controller(MainWindowController::Request{
        .autosave = MainWindowAutosave{"MurmelMainSplit", "mainWindowSidebarHidden", std::nullopt},
        .makeSection = [](MainSection) { return placeholderPane(); },
        .defaults = UserDefaults(config, testsupport::testEnv()),
    });
    controller.updateStatus(MainStatus{MainStatus::State::ready, "Ready", "Hold Right Alt in any app to dictate."});
    // The grabbed picture takes its size from the window, so a fixed size keeps it comparable.
    controller.window()->setFixedSize(720, 480);
    controller.show(MainSection::history, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    // Nothing holds the focus, so that no focus ring or caret shows.
    if (QWidget* focused = controller.window()->focusWidget()) focused->clearFocus();
    // Clearing the focus only queues a repaint; pending events are handled before the grab.
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/main-window.png.
    apptests::expectLooksAsStored(controller.window()->grab().toImage(), "main-window");
    controller.window()->close();
}

}  // namespace MainWindowScreenshotTests
}  // namespace auren
