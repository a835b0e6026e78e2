#include <QCoreApplication>
#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "MeetingStart/MeetingStartPanelHarness.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace MeetingStartScreenshotTests {

TEST(MeetingStartScreenshot, ThePanelLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    apptests::MeetingStartPanelHarness harness;
    // A warning in orange, an Install… button, two languages and the
    // reminder: most of what the panel can show.
    harness.environment.speakerModels = "notInstalled";
    harness.environment.speechModels["fr-CA"] = "supported";
    harness.environment.screenCaptureDefault = true;
    harness.show({"en-CA", "fr-CA"});
    QDialog* window = harness.panel->window();
    if (QWidget* focused = window->focusWidget()) focused->clearFocus();
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/start-panel.png.
    apptests::expectLooksAsStored(window->grab().toImage(), "start-panel");
}

}  // namespace MeetingStartScreenshotTests
}  // namespace auren
