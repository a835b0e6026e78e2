#include <QApplication>
#include <QFont>
#include <QImage>
#include <QMainWindow>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "AurenApp/MainWindow/MainWindowController.hpp"
#include "AurenApp/MainWindow/Widgets/SectionEmptyView.hpp"
#include "Support/TestEnv.hpp"
#include "Support/TestPaths.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace MainWindowScreenshotTests {

// The stored picture of the window. To draw it again from the built app (after
// a change of the window's look), run this test with
// AUREN_REFRESH_SCREENSHOTS=1 and check the new file in.
std::filesystem::path storedScreenshot() {
    return std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "AurenApp" / "main-window.png";
}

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

// How many pixels differ from the stored picture by more than the
// antialiasing of text may (a channel off by more than 24).
int differingPixels(const QImage& taken, const QImage& stored) {
    int differing = 0;
    for (int y = 0; y < taken.height(); ++y) {
        for (int x = 0; x < taken.width(); ++x) {
            const QColor a = taken.pixelColor(x, y);
            const QColor b = stored.pixelColor(x, y);
            if (std::abs(a.red() - b.red()) > 24 || std::abs(a.green() - b.green()) > 24 ||
                std::abs(a.blue() - b.blue()) > 24) {
                ++differing;
            }
        }
    }
    return differing;
}

TEST(MainWindowScreenshot, TheWindowWithAPlaceholderSectionAndAStatusCardLooksAsStored) {
    apptests::testApplication();
    // The same look whatever the desktop's theme: Qt's own style, its light
    // palette and the packaged DejaVu font (this program draws nothing else).
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    const std::filesystem::path config =
        std::filesystem::path(apptests::AppDisplay::shared().freshHome("main-window-screenshot").at("HOME")) /
        "config";
    MainWindowController controller(MainWindowController::Request{
        .autosave = MainWindowAutosave{"MurmelMainSplit", "mainWindowSidebarHidden", std::nullopt},
        .makeSection = [](MainSection) { return placeholderPane(); },
        .defaults = UserDefaults(config, testsupport::testEnv()),
    });
    controller.updateStatus(MainStatus{MainStatus::State::ready, "Ready", "Hold Right Alt in any app to dictate."});
    controller.window()->setFixedSize(720, 480);
    controller.show(MainSection::history, false);
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller.window()));
    // Nothing holds the focus, so that no focus ring or caret shows.
    if (QWidget* focused = controller.window()->focusWidget()) focused->clearFocus();
    QCoreApplication::processEvents();
    const QImage taken = controller.window()->grab().toImage().convertToFormat(QImage::Format_RGB32);

    if (const char* refresh = std::getenv("AUREN_REFRESH_SCREENSHOTS"); refresh != nullptr && std::string(refresh) == "1") {
        std::filesystem::create_directories(storedScreenshot().parent_path());
        ASSERT_TRUE(taken.save(QString::fromStdString(storedScreenshot().string()), "PNG"));
        GTEST_SKIP() << "wrote " << storedScreenshot();
    }
    QImage stored;
    ASSERT_TRUE(stored.load(QString::fromStdString(storedScreenshot().string())))
        << storedScreenshot() << " is missing: run with AUREN_REFRESH_SCREENSHOTS=1 to draw it";
    stored = stored.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(taken.size(), stored.size());
    // Antialiased text may differ a little here and there; a moved or
    // missing part differs over far more.
    const int limit = taken.width() * taken.height() / 500;
    const int differing = differingPixels(taken, stored);
    if (differing > limit) {
        const std::filesystem::path kept = std::filesystem::temp_directory_path() / "main-window-taken.png";
        taken.save(QString::fromStdString(kept.string()), "PNG");
        ADD_FAILURE() << differing << " pixels differ from " << storedScreenshot() << " (at most " << limit
                      << "); the window as drawn is in " << kept;
    }
    controller.window()->close();
}

}  // namespace MainWindowScreenshotTests
}  // namespace auren
