/*
 * Checks the small notice panel that read-aloud shows: its texts and place on screen, how long it
 * stays up, that it comes back after a dismissal, and its look against a stored picture. A fixture
 * joins a real overlay to a manual timer and executor, so hiding is driven by the test while
 * exposure and drawing go through Qt. The tests call show, move the clock where time matters, then
 * read the overlay's state.
 */
#include "AurenApp/Reading/ReadAloudNotice.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include "AurenApp/Dictation/Overlay/DictationLevelView.hpp"
#include "AurenApp/Dictation/Overlay/DictationOverlay.hpp"
#include "AurenApp/Dictation/Overlay/OverlayPanel.hpp"
#include "AurenCore/Concurrency/ManualExecutor.hpp"
#include "AurenCore/Concurrency/TaskTimer.hpp"
#include "StoredScreenshot.hpp"
#include "TestApplication.hpp"

namespace auren {
namespace ReadAloudNoticeTests {

using namespace std::chrono_literals;

// A notice over a manual clock.
struct Notices {
    // Declared first because members are built in order: the application has to exist before the
    // notice below makes its widgets.
    bool applicationMade = (apptests::testApplication(), true);
    std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
    std::shared_ptr<ManualTimer> timer = std::make_shared<ManualTimer>();
    ReadAloudNotice notice{ReadAloudNotice::Request{main, timer}};

    // Moves the clock, then runs what that queued on the main executor; without the second step a
    // hide that came due might not have happened yet.
    void pass(std::chrono::milliseconds time) {
        timer->advance(time);
        main->runUntilIdle();
    }
    bool shown() { return notice.overlay().isShown(); }
};

TEST(ReadAloudNotice, ShowsTheTitleAndTextAtTheBottomCentre) {
    Notices notices;
    notices.notice.show("Making audio\u2026", "Hello from the test.");
    DictationOverlay& overlay = notices.notice.overlay();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(overlay.panel()));
    EXPECT_EQ(overlay.titleLabel()->text(), QStringLiteral("Making audio\u2026"));
    EXPECT_EQ(overlay.previewLabel()->text(), QStringLiteral("Hello from the test."));
    EXPECT_TRUE(overlay.levelView()->isHidden());
    EXPECT_FALSE(overlay.showingAttention);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect panel = overlay.panel()->geometry();
    EXPECT_EQ(panel.width(), 520);
    // 260 is half the panel width of 520, so the panel's middle falls on the middle of the
    // available area.
    EXPECT_EQ(panel.x(), available.x() + available.width() / 2 - 260);
    EXPECT_EQ(panel.y() + panel.height(), available.y() + available.height() - 70);
    const QRect close = overlay.closePanel()->geometry();
    EXPECT_EQ(close.topLeft(), QPoint(panel.x() + 520 - 32, panel.y() + 10));
}

TEST(ReadAloudNotice, HidesFourSecondsAfterTheLatestNotice) {
    Notices notices;
    notices.notice.show("Making audio\u2026", "First.");
    notices.pass(3s);
    EXPECT_TRUE(notices.shown());
    notices.notice.show("Making audio after the one before\u2026", "Second.");
    // The first notice's hide came due: the second stays.
    notices.pass(1s);
    EXPECT_TRUE(notices.shown());
    // The second notice came at 3 s, so it is due at 7 s: 3 s + 1 s + 2999 ms is 6.999 s, still
    // shown, and the next millisecond hides it.
    notices.pass(2999ms);
    EXPECT_TRUE(notices.shown());
    notices.pass(1ms);
    EXPECT_FALSE(notices.shown());
}

TEST(ReadAloudNotice, ANoticeShowsAgainAfterItsPanelWasDismissed) {
    Notices notices;
    notices.notice.show("Making audio\u2026", "First.");
    notices.notice.overlay().dismiss();
    EXPECT_FALSE(notices.shown());
    notices.notice.show("Nothing to read aloud", "No selected text found.");
    EXPECT_TRUE(notices.shown());
    // Showing again has to clear the flag that dismiss left behind.
    EXPECT_FALSE(notices.notice.overlay().dismissed);
}

// The panel as drawn, over a fixed grey so that its translucent corners
// compare the same with or without a compositor.
QImage noticeOverGrey(QWidget& panel) {
    QImage image(panel.size(), QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    // The format keeps the alpha channel, so the painter blends the corners into the grey.
    painter.drawImage(0, 0, panel.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return image;
}

TEST(ReadAloudNotice, LooksAsStored) {
    Notices notices;
    // Set before the notice is shown, so that the panel is laid out and drawn with the fixed look.
    apptests::useFixedLook();
    notices.notice.show("Making audio\u2026", "Hello from the test.");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(notices.notice.overlay().panel()));
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/read-aloud-notice.png.
    apptests::expectLooksAsStored(noticeOverGrey(*notices.notice.overlay().panel()), "read-aloud-notice");
}

}  // namespace ReadAloudNoticeTests
}  // namespace auren
