#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "AurenDesktop/Chord/ChordHotkey.hpp"
#include "DesktopKeyboard.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ChordHotkeyTests {

using desktoptests::GrabbingClient;
using desktoptests::TestKeyboard;

// The chord's presses, counted on a manual executor the test pumps.
struct PressLog {
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    int presses = 0;

    std::unique_ptr<ChordHotkey> chord(std::optional<std::string> display = desktoptests::fixtureDisplay()) {
        return std::make_unique<ChordHotkey>(ChordHotkey::Request{
            .chord = ChordHotkey::readSelection(),
            .onPress = [this] { ++presses; },
            .executor = executor,
            .env = testsupport::testEnv(),
            .display = std::move(display),
        });
    }
};

const std::vector<KeySym> readSelectionKeys{XK_Control_L, XK_Alt_L, XK_Super_L, XK_r};

TEST(ChordHotkeyTests, APressIsDeliveredOnceAndKeptFromTheWindow) {
    TestKeyboard keyboard;
    PressLog log;
    auto chord = log.chord();
    chord->start();
    keyboard.pressAll(readSelectionKeys);
    keyboard.releaseAll(readSelectionKeys);
    keyboard.tap(XK_x);
    EXPECT_TRUE(keyboard.waitFor(XK_x));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        log.executor->runUntilIdle();
        return log.presses == 1;
    }));
    EXPECT_FALSE(keyboard.contains(XK_r));
}

TEST(ChordHotkeyTests, StopReleasesTheChordAndDeliversNothingMore) {
    TestKeyboard keyboard;
    PressLog log;
    auto chord = log.chord();
    chord->start();
    keyboard.pressAll(readSelectionKeys);
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.executor->pendingCount() > 0; }));
    chord->stop();
    keyboard.releaseAll(readSelectionKeys);
    log.executor->runUntilIdle();
    EXPECT_EQ(log.presses, 0);
    GrabbingClient other;
    EXPECT_TRUE(other.grab(XK_r, ControlMask | Mod1Mask | Mod4Mask));
    chord->stop();
}

TEST(ChordHotkeyTests, AChordAnotherClientHoldsIsAlreadyUsed) {
    GrabbingClient other;
    ASSERT_TRUE(other.grab(XK_r, ControlMask | Mod1Mask | Mod4Mask));
    PressLog log;
    auto chord = log.chord();
    try {
        chord->start();
        FAIL() << "start() succeeded";
    } catch (const ChordHotkeyError& error) {
        EXPECT_EQ(error.kind(), ChordHotkeyError::Kind::alreadyUsed);
        EXPECT_STREQ(error.what(),
                     "Ctrl+Alt+Super+R is already used by another app, so it cannot read the selection aloud.");
    }
}

TEST(ChordHotkeyTests, WithoutADisplayTheChordCannotBeSetUp) {
    for (const std::string& display : {std::string(), std::string(":4093")}) {
        SCOPED_TRACE(display);
        PressLog log;
        auto chord = log.chord(display);
        try {
            chord->start();
            ADD_FAILURE() << "start() succeeded";
        } catch (const ChordHotkeyError& error) {
            EXPECT_EQ(error.kind(), ChordHotkeyError::Kind::noDisplay);
            EXPECT_STREQ(error.what(), "Ctrl+Alt+Super+R could not be set up as a shortcut: there is no X11 display.");
        }
    }
}

}  // namespace ChordHotkeyTests
}  // namespace auren
