#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AurenDesktop/X11/ClipboardKeeper.hpp"
#include "DesktopClients.hpp"
#include "Support/TestEnv.hpp"

namespace auren {
namespace ClipboardKeeperTests {

std::unique_ptr<ClipboardKeeper> startedKeeper() {
    auto keeper = ClipboardKeeper::start({.env = testsupport::testEnv(), .display = desktoptests::fixtureDisplay()});
    if (!keeper) throw std::runtime_error("The clipboard keeper did not start");
    return keeper;
}

TEST(ClipboardKeeperTests, OfferedTextIsServedToOtherClientsUntilReleased) {
    auto keeper = startedKeeper();
    ASSERT_TRUE(keeper->offer(ClipboardKeeper::text("Grüße")));
    const std::uint64_t before = keeper->served();
    EXPECT_EQ(desktoptests::selectionText("CLIPBOARD"), "Grüße");
    EXPECT_TRUE(keeper->waitServedPast(before, std::chrono::seconds(30)));
    ASSERT_TRUE(keeper->held());
    keeper->release();
    EXPECT_FALSE(keeper->held());
    EXPECT_EQ(desktoptests::selectionText("CLIPBOARD"), "");
}

TEST(ClipboardKeeperTests, AnotherClientTakingTheClipboardEndsTheHold) {
    auto keeper = startedKeeper();
    ASSERT_TRUE(keeper->offer(ClipboardKeeper::text("ours")));
    desktoptests::SelectionOwner other("CLIPBOARD", "theirs");
    ASSERT_TRUE(testsupport::waitUntil([&] { return !keeper->held(); }));
    EXPECT_EQ(desktoptests::selectionText("CLIPBOARD"), "theirs");
    // Releasing what another client holds leaves it there.
    keeper->release();
    EXPECT_EQ(desktoptests::selectionText("CLIPBOARD"), "theirs");
}

}  // namespace ClipboardKeeperTests
}  // namespace auren
