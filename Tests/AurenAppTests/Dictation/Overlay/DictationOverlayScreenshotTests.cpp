/*
 * Fills and shows the dictation overlay under a fixed look, then passes its picture over grey to
 * the shared comparison, which finds the stored one by name.
 */
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>


#include <gtest/gtest.h>

#include "AurenApp/Dictation/Overlay/DictationLevelView.hpp"
#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Overlay/OverlayPanel.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace DictationOverlayScreenshotTests {

// The panel as drawn, over a fixed grey so that its translucent corners
// compare the same with or without a compositor.
QImage drawnOverGrey(QWidget& panel) {
    QImage image(panel.size(), QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    // The grab keeps its alpha channel, so the translucent corners blend with the grey here and
    // not with whatever is on the desktop.
    painter.drawImage(0, 0, panel.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return image;
}

TEST(DictationOverlayScreenshot, AFilledPreviewLooksAsStored) {
    apptests::testApplication();
    // Comes before the overlay is made, so that its widgets are built and measured with the fixed
    // look.
    apptests::useFixedLook();
    DictationOverlay overlay;
    overlay.contentToken += 1;
    const int height = overlay.fill(DictationOverlay::Content{
        QStringLiteral("Listening\u2026"), QStringLiteral("Release Right Alt to insert"),
        QStringLiteral("so this is what the preview shows while you speak, the latest words of the text as they "
                       "come in from the recognizer, cut to four lines"),
        true, true});
    for (const double level : {0.1, 0.5, 0.9, 0.3, 0.7}) overlay.levelView()->add(level);
    // Takes the height that fill() returned for this content; the picture's size depends on it.
    overlay.show(height);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.panel()));
    // Lets events still queued after the exposure run before the panel is grabbed.
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/dictation-overlay.png.
    apptests::expectLooksAsStored(drawnOverGrey(*overlay.panel()), "dictation-overlay");
}

}  // namespace DictationOverlayScreenshotTests
}  // namespace auren
