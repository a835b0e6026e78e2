#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/keysym.h>

#include <memory>
#include <optional>
#include <string>

#include "AurenDesktop/X11/ClipboardKeeper.hpp"
#include "AurenDesktop/Insertion/KeystrokeTarget.hpp"
#include "AurenDesktop/Insertion/TextInsertion.hpp"
#include "DesktopClients.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace KeystrokeTargetTests {

using desktoptests::ClientWindow;
using desktoptests::ExtraKeys;
using desktoptests::LineEditClient;
using desktoptests::SelectionOwner;

DesktopAccess fixtureAccess() {
    std::shared_ptr<ClipboardKeeper> keeper =
        ClipboardKeeper::start({.env = testsupport::testEnv(), .display = desktoptests::fixtureDisplay()});
    if (!keeper) throw std::runtime_error("The clipboard keeper did not start");
    return DesktopAccess{.env = testsupport::testEnv(), .display = desktoptests::fixtureDisplay(), .clipboard = keeper};
}

TEST(KeystrokeTargetTests, TextTheKeyboardMapHasIsTypedIntoALineEdit) {
    // A German layout's keys for ü and ß, and the Euro sign.
    ExtraKeys extra({XK_udiaeresis, XK_ssharp, XK_EuroSign});
    const DesktopAccess access = fixtureAccess();
    LineEditClient edit;
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureEditableField(access);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->isTerminal());
    EXPECT_EQ(target->type("Grüße, 42 €"), InsertionOutcome::typed());
    EXPECT_EQ(edit.waitForText("Grüße, 42 €"), "Grüße, 42 €");
    // Typed, not pasted: nobody asked the keeper for a clipboard.
    EXPECT_EQ(access.clipboard->served(), 0u);
}

// Caps Lock locked while it lasts.
struct CapsLockOn {
    Display* display = desktoptests::openTestDisplay();
    CapsLockOn() {
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, LockMask);
        XSync(display, False);
    }
    ~CapsLockOn() {
        XkbLockModifiers(display, XkbUseCoreKbd, LockMask, 0);
        XSync(display, False);
        XCloseDisplay(display);
    }
};

TEST(KeystrokeTargetTests, CapsLockDoesNotChangeTheTypedLetters) {
    const DesktopAccess access = fixtureAccess();
    LineEditClient edit;
    CapsLockOn capsLock;
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureEditableField(access);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->type("Hello World 1!"), InsertionOutcome::typed());
    EXPECT_EQ(edit.waitForText("Hello World 1!"), "Hello World 1!");
}

TEST(KeystrokeTargetTests, TextTheMapLacksIsPastedAndThePreviousClipboardIsBackAfterwards) {
    const DesktopAccess access = fixtureAccess();
    SelectionOwner previous("CLIPBOARD", "kept before");
    LineEditClient edit;
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureEditableField(access);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->type("Ωμέγα 42"), InsertionOutcome::typed());
    EXPECT_EQ(edit.waitForText("Ωμέγα 42"), "Ωμέγα 42");
    EXPECT_EQ(desktoptests::selectionText("CLIPBOARD"), "kept before");
}

TEST(KeystrokeTargetTests, APasteWithNoClipboardBeforeLeavesNoneBehind) {
    const DesktopAccess access = fixtureAccess();
    access.clipboard->release();
    LineEditClient edit;
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureEditableField(access);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->type("日本"), InsertionOutcome::typed());
    EXPECT_EQ(edit.waitForText("日本"), "日本");
    EXPECT_EQ(desktoptests::selectionText("CLIPBOARD"), "");
}

TEST(KeystrokeTargetTests, ATerminalIsCapturedByItsClassAndRefusesALineBreak) {
    const DesktopAccess access = fixtureAccess();
    ClientWindow terminal("XTerm", 4242);
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureTerminal(access);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isTerminal());
    EXPECT_EQ(target->pid(), 4242);
    EXPECT_EQ(target->appName(), "XTerm");
    EXPECT_EQ(target->type("ls\nrm x"),
              InsertionOutcome::needsCopy("Text contains a line break or control character; copy it explicitly."));
    EXPECT_EQ(target->type("ls"), InsertionOutcome::typed());
    ASSERT_TRUE(testsupport::waitUntil([&] { return terminal.received().size() >= 2; }));
    EXPECT_EQ(terminal.received(), (std::vector<KeySym>{XK_l, XK_s}));
}

TEST(KeystrokeTargetTests, AnotherClassIsNoTerminal) {
    const DesktopAccess access = fixtureAccess();
    ClientWindow editor("Gedit", 4343);
    EXPECT_FALSE(KeystrokeTarget::captureTerminal(access));
    EXPECT_FALSE(KeystrokeTarget::captureWebEditor(access));
    const std::optional<KeystrokeTarget> field = KeystrokeTarget::captureEditableField(access);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->appName(), "Gedit");
    EXPECT_FALSE(field->isTerminal());
}

TEST(KeystrokeTargetTests, APinnedTerminalThatLostTheFocusGetsNoKeys) {
    const DesktopAccess access = fixtureAccess();
    ClientWindow terminal("XTerm", 4242);
    const std::optional<KeystrokeTarget> target = KeystrokeTarget::captureTerminal(access);
    ASSERT_TRUE(target);
    ClientWindow other("Gedit", 4343);
    EXPECT_EQ(target->type("ls").kind, InsertionOutcome::Kind::targetChanged);
    EXPECT_TRUE(other.received().empty());
    EXPECT_TRUE(terminal.received().empty());
}

TEST(KeystrokeTargetTests, AKeyboardGrabIsSecureInputAndAFieldIsNeverCaptured) {
    const DesktopAccess access = fixtureAccess();
    const TextInsertion insertion(access);
    ClientWindow prompt("Pinentry", 4444);
    ASSERT_TRUE(prompt.grabKeyboard());
    EXPECT_TRUE(insertion.isSecureInputActive());
    try {
        insertion.captureTarget();
        ADD_FAILURE() << "a field was captured";
    } catch (const TextInsertionError& error) {
        EXPECT_EQ(error.kind(), TextInsertionError::Kind::secureInput);
    }
    prompt.ungrabKeyboard();
    EXPECT_FALSE(insertion.isSecureInputActive());
    try {
        insertion.captureTarget();
        ADD_FAILURE() << "a field was captured";
    } catch (const TextInsertionError& error) {
        EXPECT_EQ(error.kind(), TextInsertionError::Kind::notWritable);
        EXPECT_STREQ(error.what(), "this application's text fields cannot be read back");
    }
}

TEST(KeystrokeTargetTests, TheFocusIsTheFocusedWindowAndItsTopLevel) {
    const DesktopAccess access = fixtureAccess();
    const TextInsertion insertion(access);
    ClientWindow first("Gedit", 4343);
    const std::optional<TextInsertion::Focus> focus = insertion.currentFocus();
    ASSERT_TRUE(focus);
    EXPECT_EQ(focus->window, first.window());
    EXPECT_EQ(focus->topLevel, first.window());
    EXPECT_TRUE(insertion.stillFocused(*focus));
    ClientWindow second("Other", 4545);
    EXPECT_FALSE(insertion.stillFocused(*focus));
}

}  // namespace KeystrokeTargetTests
}  // namespace auren
