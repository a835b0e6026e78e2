/*
 * Drives ChordHotkey with simulated key presses on the fixture's X display and checks when its
 * press function runs. A test starts a chord, sends keys through TestKeyboard and then pumps a
 * ManualExecutor, since a press is first queued there and counted only when the test runs it.
 * GrabbingClient plays the other application, either holding the chord beforehand or proving that
 * stop gave it up. The remaining tests check the error kind and the exact message when start
 * fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenDesktop/Chord/ChordHotkey.hpp"
#include "AurenDesktop/Insertion/TextInsertion.hpp"
#include "DesktopKeyboard.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ChordHotkeyTests {

using desktoptests::GrabbingClient;
using desktoptests::TestKeyboard;

// The chord's presses, counted on a manual executor the test pumps.
struct PressLog {
    // Shared with the chord, which queues its presses here; the test decides when they run.
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>();
    int presses = 0;

    // The press function keeps a pointer to this log, so the log must stay in place and outlive
    // the chord. The tests declare the log first, which destroys the chord before it.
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

// The modifiers come before R, because the chord is complete only if R goes down while they are
// held.
const std::vector<KeySym> readSelectionKeys{XK_Control_L, XK_Alt_L, XK_Super_L, XK_r};

TEST(ChordHotkeyTests, APressIsDeliveredOnceAndKeptFromTheWindow) {
    TestKeyboard keyboard;
    PressLog log;
    auto chord = log.chord();
    chord->start();
    keyboard.pressAll(readSelectionKeys);
    keyboard.releaseAll(readSelectionKeys);
    // X is a marker sent after the chord. Once the window has seen it, an R that had slipped
    // through would have arrived as well, so the check for R at the end does not depend on timing.
    keyboard.tap(XK_x);
    EXPECT_TRUE(keyboard.waitFor(XK_x));
    // The press reaches the executor at a time the test does not control, so each try runs what is
    // queued before it looks at the count.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        log.executor->runUntilIdle();
        return log.presses == 1;
    }));
    EXPECT_FALSE(keyboard.contains(XK_r));
}

// The press reaches its function once the chord's key is up, whichever key
// comes up first: the keyboard grab the press started is over by then, so
// a check for another client's keyboard grab made there finds none.
TEST(ChordHotkeyTests, ThePressComesOnceTheKeyIsUpWithNoGrabOfItsOwnLeft) {
    struct Case {
        const char* name;
        std::vector<KeySym> releases;
    };
    const std::vector<Case> cases{
        {"the key first", {XK_r, XK_Super_L, XK_Alt_L, XK_Control_L}},
        {"the modifiers first", {XK_Control_L, XK_Alt_L, XK_Super_L, XK_r}},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        TestKeyboard keyboard;
        PressLog log;
        // One entry for each press, so the comparison with {false} checks both that there was a
        // single press and that no grab was seen during it.
        std::vector<bool> grabbedAtPress;
        const TextInsertion insertion(
            DesktopAccess{.env = testsupport::testEnv(), .display = desktoptests::fixtureDisplay(), .clipboard = {}});
        // Built by hand because the press function differs from the one in PressLog; only the
        // log's executor is used. The function refers to `insertion` and `grabbedAtPress`, which
        // are declared earlier and so outlive the chord.
        auto chord = std::make_unique<ChordHotkey>(ChordHotkey::Request{
            .chord = ChordHotkey::readSelection(),
            .onPress = [&] { grabbedAtPress.push_back(insertion.isSecureInputActive()); },
            .executor = log.executor,
            .env = testsupport::testEnv(),
            .display = desktoptests::fixtureDisplay(),
        });
        chord->start();
        keyboard.pressAll(readSelectionKeys);
        for (const KeySym key : item.releases) keyboard.release(key);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            log.executor->runUntilIdle();
            return !grabbedAtPress.empty();
        }));
        EXPECT_EQ(grabbedAtPress, std::vector<bool>{false});
    }
}

TEST(ChordHotkeyTests, StopReleasesTheChordAndDeliversNothingMore) {
    TestKeyboard keyboard;
    PressLog log;
    auto chord = log.chord();
    chord->start();
    keyboard.pressAll(readSelectionKeys);
    keyboard.releaseAll(readSelectionKeys);
    // Waits until the press is queued but does not run it, so that stop meets a press already on
    // its way.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.executor->pendingCount() > 0; }));
    chord->stop();
    // Runs the queue after stop: the press waiting in it must no longer reach its function.
    log.executor->runUntilIdle();
    EXPECT_EQ(log.presses, 0);
    GrabbingClient other;
    // X refuses a key grab that another client holds for the same key and modifiers, so success
    // here means the chord let go of its own.
    EXPECT_TRUE(other.grab(XK_r, ControlMask | Mod1Mask | Mod4Mask));
    // A second stop must be harmless.
    chord->stop();
}

TEST(ChordHotkeyTests, AChordAnotherClientHoldsIsAlreadyUsed) {
    GrabbingClient other;
    // The other client has to hold the grab before start, as X gives the combination to whoever
    // asks first.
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
    // Neither name is expected to lead to an X server, and both must end in the same error.
    for (const std::string& display : {std::string(), std::string(":4093")}) {
        SCOPED_TRACE(display);
        PressLog log;
        auto chord = log.chord(display);
        try {
            chord->start();
            // Unlike FAIL, this does not return from the test, so the second display name is still
            // tried.
            ADD_FAILURE() << "start() succeeded";
        } catch (const ChordHotkeyError& error) {
            EXPECT_EQ(error.kind(), ChordHotkeyError::Kind::noDisplay);
            EXPECT_STREQ(error.what(), "Ctrl+Alt+Super+R could not be set up as a shortcut: there is no X11 display.");
        }
    }
}

}  // namespace ChordHotkeyTests
}  // namespace auren
