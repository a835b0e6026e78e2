/*
 * Compares the language page and the finish page, drawn as images, with stored pictures. Each test
 * fixes style, palette and font first, because the window takes its look from the application. It
 * then varies the harness's default state and hands it to one helper, which shows, grabs and
 * closes a window of its own.
 */
#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "Setup/SetupAssistantHarness.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace SetupAssistantScreenshotTests {

using Step = SetupAssistantStep;
using State = SetupAssistantViewState;

QImage drawn(const State& state) {
    apptests::ShownSetupAssistant shown;
    shown.assistant->update(state);
    shown.assistant->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(shown.window()));
    // A focus frame would be part of the grabbed picture, and which widget holds the focus is not
    // what these pictures compare.
    if (QWidget* focused = shown.window()->focusWidget()) focused->clearFocus();
    // Lets the repaint caused by the lost focus, and other pending events, finish before the grab.
    QCoreApplication::processEvents();
    QImage picture = shown.window()->grab().toImage();
    shown.assistant->close();
    return picture;
}

TEST(SetupAssistantScreenshot, TheLanguagePageLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    const State state = apptests::setupAssistantState(Step::basics, [](State& s) {
        // Puts both installs under way at once, the speaker models with a progress text.
        s.flow.startedInstalls = true;
        s.facts.installingSpeechModel = true;
        s.facts.speakerModels = "installing";
        s.speakerModelsDetail = "Downloading 40 %";
    });
    // The stored picture: Tests/Fixtures/AurenApp/setup-assistant-basics.png.
    apptests::expectLooksAsStored(drawn(state), "setup-assistant-basics");
}

TEST(SetupAssistantScreenshot, TheFinishPageLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    const State state = apptests::setupAssistantState(Step::finish, [](State& s) {
        // Every mark: done, under way (the reopen), a problem (Accessibility)
        // and off (the speaker labels, left out with meetings).
        s.facts.microphone = "authorized";
        s.facts.speechModel = "installed";
        s.facts.inputMonitoringNeeded = true;
        s.flow.setUpMeetings = false;
        s.flow.requestedInputMonitoring = true;
    });
    // The stored picture: Tests/Fixtures/AurenApp/setup-assistant-finish.png.
    apptests::expectLooksAsStored(drawn(state), "setup-assistant-finish");
}

}  // namespace SetupAssistantScreenshotTests
}  // namespace auren
