/*
 * Draws the dictation overlay with fixed words, levels, style and font, and compares the picture
 * pixel by pixel with a stored PNG. The overlay is filled, shown and exposed before it is grabbed
 * and laid over grey. With the refresh variable set, the test writes the picture instead and skips
 * the comparison. Too many differing pixels fail the test and leave the drawn picture in the
 * temporary directory.
 */
#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "AurenApp/Dictation/DictationLevelView.hpp"
#include "AurenApp/Dictation/DictationOverlay.hpp"
#include "AurenApp/Dictation/OverlayPanel.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace DictationOverlayScreenshotTests {

// The stored picture of the filled preview. To draw it again (after a change
// of its look), run this test with AUREN_REFRESH_SCREENSHOTS=1 and check the
// new file in.
std::filesystem::path storedOverlayScreenshot() {
    return std::filesystem::path(AUREN_TEST_FIXTURES_DIR) / "AurenApp" / "dictation-overlay.png";
}

// The panel as drawn, over a fixed grey so that its translucent corners
// compare the same with or without a compositor.
QImage drawnOverGrey(QWidget& panel) {
    QImage image(panel.size(), QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    // The grab keeps its alpha and is blended over the grey: a half-transparent black pixel, for
    // example, comes out as a grey of about 64.
    painter.drawImage(0, 0, panel.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return image;
}

// Both pictures must have the same size, since the bounds come from the first alone. A pixel
// counts once, however many channels differ, and only beyond 24: 100 against 124 passes, 100
// against 125 counts.
int overlayDifferingPixels(const QImage& taken, const QImage& stored) {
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

TEST(DictationOverlayScreenshot, AFilledPreviewLooksAsStored) {
    apptests::testApplication();
    // Style, palette and font are set before the overlay is made, so that its labels are measured
    // with them. The palette comes after the style because it is read from it.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    DictationOverlay overlay;
    overlay.contentToken += 1;
    const int height = overlay.fill(DictationOverlay::Content{
        QStringLiteral("Listening\u2026"), QStringLiteral("Release Right Alt to insert"),
        QStringLiteral("so this is what the preview shows while you speak, the latest words of the text as they "
                       "come in from the recognizer, cut to four lines"),
        true, true});
    for (const double level : {0.1, 0.5, 0.9, 0.3, 0.7}) overlay.levelView()->add(level);
    overlay.show(height);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.panel()));
    QCoreApplication::processEvents();
    const QImage taken = drawnOverGrey(*overlay.panel());

    if (const char* refresh = std::getenv("AUREN_REFRESH_SCREENSHOTS");
        refresh != nullptr && std::string(refresh) == "1") {
        std::filesystem::create_directories(storedOverlayScreenshot().parent_path());
        ASSERT_TRUE(taken.save(QString::fromStdString(storedOverlayScreenshot().string()), "PNG"));
        // Skipping ends the test here, so a refresh run is reported as skipped and not as a passed
        // comparison.
        GTEST_SKIP() << "wrote " << storedOverlayScreenshot();
    }
    QImage stored;
    ASSERT_TRUE(stored.load(QString::fromStdString(storedOverlayScreenshot().string())))
        << storedOverlayScreenshot() << " is missing: run with AUREN_REFRESH_SCREENSHOTS=1 to draw it";
    stored = stored.convertToFormat(QImage::Format_RGB32);
    // Has to stop the test on a mismatch, because the pixel loop would read outside a smaller
    // stored picture.
    ASSERT_EQ(taken.size(), stored.size());
    // One pixel in 500 may differ: a panel of 520 by 150 has 78000 pixels and is allowed 156.
    const int limit = taken.width() * taken.height() / 500;
    const int differing = overlayDifferingPixels(taken, stored);
    if (differing > limit) {
        // The name is fixed, so a later failing run replaces this picture.
        const std::filesystem::path kept = std::filesystem::temp_directory_path() / "dictation-overlay-taken.png";
        taken.save(QString::fromStdString(kept.string()), "PNG");
        ADD_FAILURE() << differing << " pixels differ from " << storedOverlayScreenshot() << " (at most " << limit
                      << "); the preview as drawn is in " << kept;
    }
}

}  // namespace DictationOverlayScreenshotTests
}  // namespace auren
