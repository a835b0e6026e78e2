/*
 * Drives GlobalHotkeyMonitor with synthetic keys from a separate X client, then checks both the
 * actions it reports and the keys the focused window still gets. Actions land on ActionLog's
 * manual executor and run only when the test thread pumps it. The HoldKeyTest cases run once for
 * each entry of holdKeys(); the others deal with one shortcut's own rules, grabs competing with
 * another client, failed starts and a server that dies. X grants a key combination to one client
 * at a time, so GrabbingClient can tell whether the monitor holds a grab by trying to take it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AurenDesktop/HoldToTalk/GlobalHotkeyMonitor.hpp"
#include "DesktopKeyboard.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace GlobalHotkeyMonitorTests {

using desktoptests::ActionLog;
using desktoptests::GrabbingClient;
using desktoptests::TestKeyboard;

// The keys that make up each hold-to-talk key, pressed in this order.
struct HoldKey {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    HotkeyChoice shortcut;
    // The order matters: pressAll goes forwards and releaseAll backwards, so Control, Alt, Space
    // is let go as Space, Alt, Control. The last entry is the key that completes the hold.
    std::vector<KeySym> keys;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failures; without it
// the struct would be printed as raw bytes.
void PrintTo(const HoldKey& key, std::ostream* out) { *out << key.name; }

const std::vector<HoldKey>& holdKeys() {
    static const std::vector<HoldKey> keys{
        {"controlAltSpace", HotkeyChoice::controlOptionSpace, {XK_Control_L, XK_Alt_L, XK_space}},
        {"rightAlt", HotkeyChoice::rightOption, {XK_Alt_R}},
    };
    return keys;
}

// The handler points into `log`, so the log must outlive the monitor; the tests declare it first.
// Passing std::nullopt as the display leaves the choice to the DISPLAY variable.
std::unique_ptr<GlobalHotkeyMonitor> monitorFor(HotkeyChoice shortcut, ActionLog& log,
                                                std::optional<std::string> display = desktoptests::fixtureDisplay(),
                                                const SystemEnv& env = testsupport::testEnv()) {
    return std::make_unique<GlobalHotkeyMonitor>(GlobalHotkeyMonitor::Request{
        .shortcut = shortcut,
        .onAction = log.handler(),
        .executor = log.executor,
        .env = env,
        .display = std::move(display),
    });
}

using Actions = std::vector<HotkeyAction>;

class HoldKeyTest : public ::testing::TestWithParam<HoldKey> {};

TEST_P(HoldKeyTest, PressAndReleaseBeginAndEnd) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(GetParam().shortcut, log);
    monitor->start();
    keyboard.pressAll(GetParam().keys);
    // Waiting for `began` before letting go shows that it is reported on the press, not worked out
    // once the keys are up.
    ASSERT_TRUE(log.waitForCount(1));
    keyboard.releaseAll(GetParam().keys);
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.actions, (Actions{HotkeyAction::began, HotkeyAction::ended}));
}

TEST_P(HoldKeyTest, EscapeWhileHeldCancelsAndNeverReachesTheWindow) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(GetParam().shortcut, log);
    monitor->start();
    keyboard.pressAll(GetParam().keys);
    ASSERT_TRUE(log.waitForCount(1));
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(log.waitForCount(2));
    // The server has handled the Escape (the raw event came): had the window
    // been sent it, it would have it by now.
    EXPECT_FALSE(keyboard.contains(XK_Escape));
    // Letting go after a cancel still reports `ended`, so one hold can give three actions and a
    // receiver must accept `ended` after `cancelled`.
    keyboard.releaseAll(GetParam().keys);
    ASSERT_TRUE(log.waitForCount(3));
    EXPECT_EQ(log.actions, (Actions{HotkeyAction::began, HotkeyAction::cancelled, HotkeyAction::ended}));
}

TEST_P(HoldKeyTest, EscapeWithASessionActiveCancelsAndNeverReachesTheWindow) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(GetParam().shortcut, log);
    monitor->start();
    // Has to take effect before it returns: the Escape follows at once, and a grab made later
    // would let the key through to the window.
    monitor->setSessionActive(true);
    keyboard.tap(XK_Escape);
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_FALSE(keyboard.contains(XK_Escape));
    EXPECT_EQ(log.actions, (Actions{HotkeyAction::cancelled}));

    // Once the session ends, Escape is the window's again.
    monitor->setSessionActive(false);
    keyboard.tap(XK_Escape);
    EXPECT_TRUE(keyboard.waitFor(XK_Escape));
}

TEST_P(HoldKeyTest, EscapeOtherwiseIsLeftToTheWindow) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(GetParam().shortcut, log);
    monitor->start();
    keyboard.tap(XK_Escape);
    EXPECT_TRUE(keyboard.waitFor(XK_Escape));
    // A hold after it: the Escape, read before, would have come first.
    keyboard.pressAll(GetParam().keys);
    keyboard.releaseAll(GetParam().keys);
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.actions, (Actions{HotkeyAction::began, HotkeyAction::ended}));
}

TEST_P(HoldKeyTest, StopDeliversNothingMoreAndReleasesTheKeys) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(GetParam().shortcut, log);
    monitor->start();
    keyboard.pressAll(GetParam().keys);
    // `began` is on its way to the executor when the monitor stops.
    ASSERT_TRUE(testsupport::waitUntil([&] { return log.executor->pendingCount() > 0; }));
    monitor->stop();
    keyboard.releaseAll(GetParam().keys);
    // This second hold happens wholly after stop(), so a grab left behind would keep its keys from
    // the window.
    keyboard.pressAll(GetParam().keys);
    keyboard.releaseAll(GetParam().keys);
    // With nothing grabbed, the window gets every key of the hold.
    EXPECT_TRUE(keyboard.waitFor(GetParam().keys.back()));
    log.executor->runUntilIdle();
    EXPECT_TRUE(log.actions.empty());
    // A second stop() on a stopped monitor must be accepted.
    monitor->stop();
}

// Names each run after its key, for example HoldKeyTest.PressAndReleaseBeginAndEnd/rightAlt.
INSTANTIATE_TEST_SUITE_P(GlobalHotkeyMonitorTests, HoldKeyTest, ::testing::ValuesIn(holdKeys()),
                         [](const ::testing::TestParamInfo<HoldKey>& info) { return std::string(info.param.name); });

TEST(GlobalHotkeyMonitorTests, OrdinaryKeysDuringARightAltHoldReachTheWindow) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(HotkeyChoice::rightOption, log);
    monitor->start();
    keyboard.press(XK_Alt_R);
    ASSERT_TRUE(log.waitForCount(1));
    keyboard.tap(XK_a);
    // The window records unshifted keysyms, so the Alt held down does not change what `a` is
    // recorded as.
    EXPECT_TRUE(keyboard.waitFor(XK_a));
    keyboard.release(XK_Alt_R);
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.actions, (Actions{HotkeyAction::began, HotkeyAction::ended}));
}

TEST(GlobalHotkeyMonitorTests, ControlAltSpaceHoldsEveryKeyWhileDown) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(HotkeyChoice::controlOptionSpace, log);
    monitor->start();
    keyboard.pressAll({XK_Control_L, XK_Alt_L, XK_space});
    ASSERT_TRUE(log.waitForCount(1));
    // A triggered X key grab sends the whole keyboard to the grabbing client until the grabbed key
    // comes up, so this `a` must not reach the window. releaseAll then lets go of Space first.
    keyboard.tap(XK_a);
    keyboard.releaseAll({XK_Control_L, XK_Alt_L, XK_space});
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_FALSE(keyboard.contains(XK_a));
    // A marker: events arrive in order, so once `x` is in the window an `a` sent before it would
    // be there too.
    keyboard.tap(XK_x);
    EXPECT_TRUE(keyboard.waitFor(XK_x));
    EXPECT_FALSE(keyboard.contains(XK_a));
}

TEST(GlobalHotkeyMonitorTests, RightAltPressedWithAnotherKeyDownIsNoHold) {
    TestKeyboard keyboard;
    ActionLog log;
    auto monitor = monitorFor(HotkeyChoice::rightOption, log);
    monitor->start();
    keyboard.press(XK_Shift_L);
    // Shift is already down, so this tap must give nothing. Once Shift is up, the same tap below
    // counts as a hold and gives the expected pair.
    keyboard.tap(XK_Alt_R);
    keyboard.release(XK_Shift_L);
    keyboard.tap(XK_Alt_R);
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.actions, (Actions{HotkeyAction::began, HotkeyAction::ended}));
}

TEST(GlobalHotkeyMonitorTests, AnotherClientHoldingControlAltSpaceRefusesTheStart) {
    GrabbingClient other;
    // Takes the combination in all four Caps Lock and Mod2 states. The grabs last as long as this
    // client's connection, so `other` must live through the checks below.
    ASSERT_TRUE(other.grab(XK_space, ControlMask | Mod1Mask));
    ActionLog log;
    auto monitor = monitorFor(HotkeyChoice::controlOptionSpace, log);
    try {
        // FAIL() returns from the test instead of throwing, so the handler below sees only what
        // start() throws. An exception of another type is not caught here and fails the test.
        monitor->start();
        FAIL() << "start() succeeded";
    } catch (const HotkeyStartError& error) {
        EXPECT_EQ(error.kind(), HotkeyStartError::Kind::tapRefused);
        EXPECT_STREQ(error.what(),
                     "The system refused the hold-to-talk shortcut: another application holds Control–Alt–Space. "
                     "Choose Right Alt in Settings or free the shortcut, then retry.");
    }
    // probe() needs no monitor and hands back the same error as a value where start() throws it;
    // std::nullopt means that nothing stands in the way.
    EXPECT_EQ(GlobalHotkeyMonitor::probe({.display = desktoptests::fixtureDisplay()}), HotkeyStartError::tapRefused());
    // The right Alt key grabs nothing, so nothing can refuse it.
    auto rightAlt = monitorFor(HotkeyChoice::rightOption, log);
    EXPECT_NO_THROW(rightAlt->start());
}

TEST(GlobalHotkeyMonitorTests, ProbeAndStopLeaveNoGrabBehind) {
    EXPECT_EQ(GlobalHotkeyMonitor::probe({.display = desktoptests::fixtureDisplay()}), std::nullopt);
    {
        // The block closes this client's connection, which drops its grab. Without that, the
        // monitor's own start() below would be refused.
        GrabbingClient afterProbe;
        EXPECT_TRUE(afterProbe.grab(XK_space, ControlMask | Mod1Mask));
    }
    ActionLog log;
    auto monitor = monitorFor(HotkeyChoice::controlOptionSpace, log);
    monitor->start();
    monitor->setSessionActive(true);
    {
        GrabbingClient whileStarted;
        // grab() is false as soon as one of its four lock variants is refused. Escape, tried next,
        // is taken because a session is active.
        EXPECT_FALSE(whileStarted.grab(XK_space, ControlMask | Mod1Mask));
        EXPECT_FALSE(whileStarted.grab(XK_Escape, 0));
    }
    monitor->stop();
    GrabbingClient afterStop;
    EXPECT_TRUE(afterStop.grab(XK_space, ControlMask | Mod1Mask));
    EXPECT_TRUE(afterStop.grab(XK_Escape, 0));
}

TEST(GlobalHotkeyMonitorTests, WithoutADisplayNothingCanBeWatched) {
    std::vector<std::optional<std::string>> displays{std::string(), std::string(":4093")};
    // ctest runs these tests with DISPLAY unset: then the variable names none.
    if (std::getenv("DISPLAY") == nullptr) displays.push_back(std::nullopt);
    for (const std::optional<std::string>& display : displays) {
        SCOPED_TRACE(display.value_or("(DISPLAY)"));
        ActionLog log;
        auto monitor = monitorFor(HotkeyChoice::rightOption, log, display);
        try {
            monitor->start();
            ADD_FAILURE() << "start() succeeded";
        } catch (const HotkeyStartError& error) {
            EXPECT_EQ(error.kind(), HotkeyStartError::Kind::accessibilityNotGranted);
            EXPECT_STREQ(error.what(),
                         "The hold-to-talk shortcut needs an X11 session with the XInput2 and XTest extensions; "
                         "Murmel cannot see keys here.");
        }
        // A monitor whose start() failed must still accept session changes and stop().
        EXPECT_NO_THROW(monitor->setSessionActive(true));
        monitor->stop();
        EXPECT_EQ(GlobalHotkeyMonitor::probe({.display = display}), HotkeyStartError::accessibilityNotGranted());
    }
}

TEST(GlobalHotkeyMonitorTests, NoReaderThreadFailsTheStartAndLeavesNothingGrabbed) {
    SystemEnv noThreads = SystemEnv::system();
    // Replaces only the thread hook, throwing the error std::thread itself raises when the system
    // can create no more threads.
    noThreads.startThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    ActionLog log;
    auto monitor = monitorFor(HotkeyChoice::controlOptionSpace, log, desktoptests::fixtureDisplay(), noThreads);
    // Set before start(), so that Escape as well as the combination is among the keys a failed
    // start must leave free.
    monitor->setSessionActive(true);
    try {
        monitor->start();
        FAIL() << "start() succeeded";
    } catch (const HotkeyStartError& error) {
        EXPECT_EQ(error.kind(), HotkeyStartError::Kind::runLoopUnavailable);
        EXPECT_STREQ(error.what(), "Could not attach the hold-to-talk key watch to the display's event loop.");
    }
    GrabbingClient other;
    EXPECT_TRUE(other.grab(XK_space, ControlMask | Mod1Mask));
    EXPECT_TRUE(other.grab(XK_Escape, 0));
}

// An X server of the test's own (Xvfb), ended when the test says.
class PrivateServer {
public:
    PrivateServer() {
        int numbers[2];
        // Close-on-exec keeps the pipe's own descriptors out of Xvfb; the copy made as descriptor
        // 3 stays open there.
        if (::pipe2(numbers, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, numbers[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // With -displayfd, Xvfb picks a free display number itself and writes it to descriptor 3
        // followed by a newline, once it is ready. Tests running side by side therefore need not
        // agree on numbers.
        const char* arguments[] = {"Xvfb",    "-displayfd", "3", "-nolisten", "tcp",
                                   "-screen", "0",          "320x200x24", nullptr};
        // Returns 0 or an error number, and does not report failure through errno.
        const int spawned = posix_spawn(&pid_, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char* const*>(arguments),
                                        environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(numbers[1]);
        // The parent's write end is closed by now, so the read also ends if Xvfb exits without
        // writing; the number is then empty and counts as a failure. The bytes "7" and newline
        // give the display ":7".
        std::string number;
        char byte = 0;
        while (spawned == 0 && ::read(numbers[0], &byte, 1) == 1 && byte != '\n') number += byte;
        ::close(numbers[0]);
        if (spawned != 0 || number.empty()) throw std::runtime_error("Xvfb did not start");
        display_ = ":" + number;
    }
    ~PrivateServer() { end(); }

    const std::string& display() const { return display_; }
    // Waits until the process is gone, so the server is surely dead on return. Clearing pid_ makes
    // a later call, the destructor's included, do nothing rather than signal a pid that may have
    // been reused.
    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

private:
    pid_t pid_ = 0;
    std::string display_;
};

TEST(GlobalHotkeyMonitorTests, ALostServerEndsTheWatchButNotTheProcess) {
    for (const HoldKey& key : holdKeys()) {
        SCOPED_TRACE(key.name);
        PrivateServer server;
        ActionLog log;
        auto monitor = monitorFor(key.shortcut, log, server.display());
        monitor->start();
        monitor->setSessionActive(true);
        // Xlib's default answer to a lost connection is to exit the process, so merely reaching
        // the lines below is part of the check.
        server.end();
        monitor->setSessionActive(false);  // returns: the reader has ended or answers
        monitor->setSessionActive(true);
        monitor->stop();
        log.executor->runUntilIdle();
        // No key was ever pressed, so losing the server must not produce an action of its own.
        EXPECT_TRUE(log.actions.empty());
    }
}

TEST(GlobalHotkeyMonitorTests, TheReaderIsJoinedOnStopAndOnDestruction) {
    ActionLog log;
    {
        auto monitor = monitorFor(HotkeyChoice::rightOption, log);
        monitor->start();
        monitor->start();  // already started: nothing more
        monitor->setSessionActive(true);
        monitor->setSessionActive(false);
        monitor->stop();
        monitor->start();  // started again after a stop
        monitor->setSessionActive(true);
    }  // destroyed while started
    // Created after the monitor was destroyed with a session still active. The Escape reaching
    // this window shows that destruction alone, without stop(), gives the key back.
    TestKeyboard keyboard;
    keyboard.tap(XK_Escape);
    EXPECT_TRUE(keyboard.waitFor(XK_Escape));
    log.executor->runUntilIdle();
    EXPECT_TRUE(log.actions.empty());
}

}  // namespace GlobalHotkeyMonitorTests
}  // namespace auren
