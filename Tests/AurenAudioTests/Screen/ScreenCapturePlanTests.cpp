/*
 * Checks the pure rules behind a screen capture with plain values, so no display or capture is
 * needed. The rules set the size a picture is scaled to, the displays a target stands for, and the
 * applications that count as the system's own. Tables of cases run through one loop, with the
 * input printed on failure. The last test fixes the JSON spelling of the capture target.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenAudio/Screen/ScreenCapturePlan.hpp"
#include "AurenCore/JSON/AurenJSON.hpp"

namespace auren {
namespace ScreenCapturePlanTests {

namespace Plan = ScreenCapturePlan;
using Candidates = std::vector<ScreenDisplayCandidate>;

// Both sides shrink by one factor and are rounded: 1964 × 2560 / 3024 = 1662.6 gives 1663. A side
// never falls below 2, even for zero or negative input or a maximum of 0.
TEST(ScreenCapturePlan, SizeKeepsTheLongerSideWithinTheMaximum) {
    const struct {
        std::int64_t width, height, maximum;
        Plan::Size expected;
    } cases[] = {
        {3024, 1964, 2560, {2560, 1663}},
        {5120, 2880, 2560, {2560, 1440}},
        {1920, 1080, 2560, {1920, 1080}},  // never enlarged
        {1964, 3024, 2560, {1663, 2560}},
        {0, 0, 2560, {2, 2}},
        {100, 100, 0, {2, 2}},
        {1, 5000, 2560, {2, 2560}},
        {-5, 10, 2560, {2, 10}},
        {3, 1, 2, {2, 2}},  // 0.67 rounds to 1, raised to 2
        {5, 2, 4, {4, 2}},  // 1.6 rounds to 2
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Plan::size(c.width, c.height, c.maximum), c.expected) << c.width << "×" << c.height << " at " << c.maximum;
    }
}

TEST(ScreenCapturePlan, DisplaysForATarget) {
    const ScreenDisplayCandidate a{5, {0, 0, 100, 100}, false};
    const ScreenDisplayCandidate b{7, {100, 0, 100, 100}, true};
    const ScreenDisplayCandidate c{9, {200, 0, 100, 100}, false};
    EXPECT_EQ(Plan::displays({a, b, c}, ScreenCaptureTarget::display), (Candidates{a, b, c}));
    // The mark decides here, not the position: b is second in the list.
    EXPECT_EQ(Plan::displays({a, b, c}, ScreenCaptureTarget::main), (Candidates{b}));
    EXPECT_EQ(Plan::displays({a, c}, ScreenCaptureTarget::main), (Candidates{a}));
    // No candidate marked main: the one with id 0, if any, else the first.
    const ScreenDisplayCandidate zero{0, {300, 0, 100, 100}, false};
    // The id 0 wins although a stands before it.
    EXPECT_EQ(Plan::displays({a, zero}, ScreenCaptureTarget::main), (Candidates{zero}));
    EXPECT_EQ(Plan::displays({}, ScreenCaptureTarget::main), Candidates{});
    EXPECT_EQ(Plan::displays({}, ScreenCaptureTarget::display), Candidates{});
}

TEST(ScreenCapturePlan, OwnWindowsAreThoseOfThisProcessOrOfThisSystem) {
    const struct {
        std::string bundle;
        std::int32_t process;
        std::optional<std::string> current;
        bool own;
    } cases[] = {
        {"org.example.editor", 42, std::nullopt, true},  // this process, whatever its identifier
        {"ca.tavaro.auren.app", 7, std::nullopt, true},
        {"ca.tavaro.auren.cli", 7, std::string("org.other"), true},
        {"org.example.editor", 7, std::string("org.example.editor"), true},
        {"org.example.editor", 7, std::string(""), false},  // an empty identifier never matches
        {"", 7, std::string(""), false},
        {"org.example.editor", 7, std::nullopt, false},
    };
    // 42 stands for this process's id, so a row with process 7 can be own by its bundle alone.
    for (const auto& c : cases) EXPECT_EQ(Plan::isOwn(c.bundle, c.process, 42, c.current), c.own) << c.bundle;

    struct App {
        std::string bundle;
        std::int32_t process;
    };
    const std::vector<App> apps = {{"a", 1}, {"ca.tavaro.auren.app", 2}, {"b", 42}, {"c", 3}};
    // The two accessors let the filter work on a type it knows nothing about. The result keeps the
    // input order: the first match is by bundle, the second by process 42.
    const auto own = Plan::excluded<App>(
        apps, [](const App& app) { return app.bundle; }, [](const App& app) { return app.process; }, 42, std::nullopt);
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(own[0].bundle, "ca.tavaro.auren.app");
    EXPECT_EQ(own[1].bundle, "b");
}

TEST(ScreenCaptureTarget, ReadsOnlyItsTwoStrings) {
    EXPECT_EQ(AurenJSON::decode<ScreenCaptureTarget>("\"display\""), ScreenCaptureTarget::display);
    EXPECT_EQ(AurenJSON::decode<ScreenCaptureTarget>("\"main\""), ScreenCaptureTarget::main);
    EXPECT_EQ(AurenJSON::encode(ScreenCaptureTarget::main, false), "\"main\"");
    // Matching is exact: case counts, and a JSON number is refused as well as an unknown string.
    for (const char* text : {"\"Main\"", "\"all\"", "\"\"", "1"}) {
        EXPECT_ANY_THROW(AurenJSON::decode<ScreenCaptureTarget>(text)) << text;
    }
}

}  // namespace ScreenCapturePlanTests
}  // namespace auren
