/*
 * Builds the Settings window from a fixed state and grabs its whole scrolled content, not just the
 * part that fits the window, to compare with a stored picture.
 */
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "Settings/SettingsHarness.hpp"
#include "StoredScreenshot.hpp"

namespace auren {
namespace SettingsScreenshotTests {

TEST(SettingsScreenshot, TheWholeDocumentForAFixedSnapshotLooksAsStored) {
    apptests::testApplication();
    apptests::useFixedLook();
    SetupState state = apptests::settingsToDo();
    state.message = "Disabled \u2014 shortcut: Right Alt";
    state.accessibility = true;
    state.speakerModels = "verified";
    state.aiFixUnavailable = "Install the local model with murmel setup --tidy-model.";
    state.naturalVoices[NaturalVoicePack::english] = {
        true, false, "Installed \u2014 new English readings use Alba unless you choose another voice", std::nullopt,
        true};
    apptests::ShownSettings shown(state, QSize(640, 700));
    // A focused widget can draw a highlight or a text cursor, so focus is dropped first;
    // processing the pending events then lets that change take effect before the picture is
    // grabbed.
    if (QWidget* focused = shown.window.focusWidget()) focused->clearFocus();
    QCoreApplication::processEvents();
    // The stored picture: Tests/Fixtures/AurenApp/settings.png.
    apptests::expectLooksAsStored(shown.pane->scrollArea()->widget()->grab().toImage(), "settings");
}

}  // namespace SettingsScreenshotTests
}  // namespace auren
