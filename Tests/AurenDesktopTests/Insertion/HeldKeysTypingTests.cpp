#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AurenDesktop/HoldToTalk/GlobalHotkeyMonitor.hpp"
#include "AurenDesktop/Insertion/KeystrokeTarget.hpp"
#include "AurenDesktop/X11/ClipboardKeeper.hpp"
#include "AurenDesktop/X11/SyntheticKeyLedger.hpp"
#include "DesktopClients.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace HeldKeysTypingTests {

using desktoptests::ActionLog;
using desktoptests::LineEditClient;
using Actions = std::vector<HotkeyAction>;

// Keys pressed through XTest by a client of the test's own, as the user
// holds them, and let go when it ends.
class HeldKeys {
public:
    explicit HeldKeys(std::vector<KeySym> keys) : display_(desktoptests::openTestDisplay()), keys_(std::move(keys)) {
        for (const KeySym key : keys_) send(key, True);
    }
    ~HeldKeys() {
        releaseAll();
        XCloseDisplay(display_);
    }
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

    void releaseAll() {
        for (auto key = keys_.rbegin(); key != keys_.rend(); ++key) send(*key, False);
        keys_.clear();
    }
    void tap(KeySym key) {
        send(key, True);
        send(key, False);
    }
    // Whether the server has `key` down now.
    bool isDown(KeySym key) {
        std::array<char, 32> state{};
        XQueryKeymap(display_, state.data());
        const KeyCode code = XKeysymToKeycode(display_, key);
        return ((static_cast<unsigned char>(state[code / 8]) >> (code % 8)) & 1u) != 0;
    }

private:
    void send(KeySym key, Bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), down, CurrentTime);
        XSync(display_, False);
    }

    Display* display_;
    std::vector<KeySym> keys_;
};

DesktopAccess accessWith(std::shared_ptr<SyntheticKeyLedger> ledger) {
    std::shared_ptr<ClipboardKeeper> keeper =
        ClipboardKeeper::start({.env = testsupport::testEnv(), .display = desktoptests::fixtureDisplay()});
    if (!keeper) throw std::runtime_error("The clipboard keeper did not start");
    return DesktopAccess{.env = testsupport::testEnv(),
                         .display = desktoptests::fixtureDisplay(),
                         .clipboard = keeper,
                         .syntheticKeys = std::move(ledger)};
}

struct HeldCase {
    const char* name;
    std::vector<KeySym> held;
};

const std::vector<HeldCase> heldCases{
    {"Control and Alt", {XK_Control_L, XK_Alt_L}},
    {"right Alt", {XK_Alt_R}},
    {"Shift", {XK_Shift_L}},
};

TEST(HeldKeysTypingTests, TextTypedOrPastedWhileModifiersAreHeldArrivesAsTextAndTheyAreHeldAgain) {
    for (const HeldCase& held : heldCases) {
        // Typed key by key, and pasted with Control+V (the map has no Ω).
        for (const std::string text : {"hello", "Ωμέγα"}) {
            SCOPED_TRACE(std::string(held.name) + ": " + text);
            const DesktopAccess access = accessWith(nullptr);
            LineEditClient edit;
            const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureEditableField(access);
            ASSERT_TRUE(target);
            HeldKeys keys(held.held);
            EXPECT_EQ(target->type(text), InsertionOutcome::typed());
            EXPECT_EQ(edit.waitForText(text), text);
            for (const KeySym key : held.held) EXPECT_TRUE(keys.isDown(key)) << XKeysymToString(key);
        }
    }
}

struct HoldCase {
    const char* name;
    HotkeyChoice shortcut;
    std::vector<KeySym> keys;
};

TEST(HeldKeysTypingTests, TheHoldToTalkWatchSeesNoReleaseWhileTextIsTypedAndTheRealOneAfter) {
    const std::vector<HoldCase> holds{
        {"Control-Alt-Space", HotkeyChoice::controlOptionSpace, {XK_Control_L, XK_Alt_L, XK_space}},
        {"right Alt", HotkeyChoice::rightOption, {XK_Alt_R}},
    };
    for (const HoldCase& hold : holds) {
        SCOPED_TRACE(hold.name);
        const auto ledger = std::make_shared<SyntheticKeyLedger>();
        const DesktopAccess access = accessWith(ledger);
        LineEditClient edit;
        const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureEditableField(access);
        ASSERT_TRUE(target);
        ActionLog log;
        GlobalHotkeyMonitor monitor(GlobalHotkeyMonitor::Request{.shortcut = hold.shortcut,
                                                                 .onAction = log.handler(),
                                                                 .executor = log.executor,
                                                                 .env = testsupport::testEnv(),
                                                                 .display = desktoptests::fixtureDisplay(),
                                                                 .syntheticKeys = ledger});
        monitor.start();
        HeldKeys keys(hold.keys);
        ASSERT_TRUE(log.waitForCount(1));

        EXPECT_EQ(target->type("hello"), InsertionOutcome::typed());
        EXPECT_EQ(edit.waitForText("hello"), "hello");
        EXPECT_EQ(target->type(" world"), InsertionOutcome::typed());
        EXPECT_EQ(edit.waitForText("hello world"), "hello world");
        // Escape, pressed after the typing, is read after all of its keys:
        // nothing came between the press and it.
        keys.tap(XK_Escape);
        ASSERT_TRUE(log.waitForCount(2));
        EXPECT_EQ(log.actions, (Actions{HotkeyAction::began, HotkeyAction::cancelled}));
        for (const KeySym key : hold.keys) EXPECT_TRUE(keys.isDown(key)) << XKeysymToString(key);

        keys.releaseAll();
        ASSERT_TRUE(log.waitForCount(3));
        EXPECT_EQ(log.actions, (Actions{HotkeyAction::began, HotkeyAction::cancelled, HotkeyAction::ended}));
        // The grab's key is no longer lifted once the key is let go.
        EXPECT_EQ(ledger->grabbedKey(), std::nullopt);
    }
}

}  // namespace HeldKeysTypingTests
}  // namespace auren
