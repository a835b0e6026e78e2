#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "EndToEnd/LaunchedApp.hpp"
#include "EndToEnd/ScreenPlaces.hpp"
#include "Support/SessionFolders.hpp"
#include "Support/WaitUntil.hpp"

// The review as the built app shows it in its main window, at the window's
// first size and at a larger one: the main window resized through the
// window manager, the review opened by a double click on its meeting's row,
// and the watcher of Helpers/screen_places_stand_in.cpp noting where the
// review's parts lie in the window.
namespace auren {
namespace MurmelReviewLayoutTests {

using apptests::DesktopEnvironment;
using apptests::LaunchedApp;
using apptests::place;
using apptests::setUpHome;
using namespace std::chrono_literals;

// What is wrong with the review as the note shows it in a window of
// `width` by `height`; empty when nothing is. In a window too low for all of
// it (`fits` false) only that no part is drawn over another.
std::string layoutFault(const nlohmann::json& seen, int width, int height, bool fits) {
    std::string fault;
    // Top to bottom, none over the next.
    const auto bottom = [&](const char* name) { return seen.at(name).value("y", 0) + seen.at(name).value("height", 0); };
    const auto top = [&](const char* name) { return seen.at(name).value("y", 0); };
    if (bottom("toolbar") > top("panes") || bottom("panes") > top("playback") || bottom("playback") > top("footer")) {
        fault += "parts drawn over each other; ";
    }
    if (!fits) return fault;
    const auto part = [&](const char* name) {
        const nlohmann::json& box = seen.at(name);
        const bool inside = box.value("x", -1) >= 0 && box.value("y", -1) >= 0 &&
                            box.value("x", 0) + box.value("width", 0) <= width &&
                            box.value("y", 0) + box.value("height", 0) <= height;
        if (!box.value("whole", false) || !inside) fault += std::string(name) + " not wholly on view; ";
    };
    part("playback");
    part("footer");
    part("toolbar");
    part("panes");
    if (seen.at("toolbar").value("rows", 0) != 1) fault += "the toolbar takes more than one row; ";
    if (seen.value("outerScroll", true)) fault += "a scroll bar around the review scrolls it; ";
    // The panes (speakers and transcript) take what the window has left.
    if (seen.at("panes").value("height", 0) < 180) fault += "the panes are lower than 180 pixels; ";
    return fault;
}

// A labelled meeting's review in the main window, at the size the window
// opens with (880 by 580) and at 1270 by 740: its toolbar on one row, its
// panes, playback bar and footer wholly inside the window, and no scroll bar
// around the review that would move them out of view (the transcript is the
// part that scrolls). At the window's least size (560 by 380), too low for
// all of it, no part is drawn over another.
TEST(MurmelReviewLayout, TheReviewFitsTheMainWindowWithItsPlaybackBarAndFooterInView) {
    const testsupport::SessionFolders folders;
    DesktopEnvironment environment = setUpHome("review-layout");
    for (const auto& [key, value] : folders.environment()) environment[key] = value;
    testsupport::MeetingRequest request;
    request.name = "Standup";
    request.seconds = 30;
    folders.labelled(request);

    LaunchedApp launched(environment, apptests::watchedApp());
    ASSERT_TRUE(launched.launched());
    ASSERT_TRUE(apptests::openFirstReview(launched).has_value())
        << "the double click opened no review; " << launched.app.errors();

    struct Size {
        int width;
        int height;
        bool fits;
    };
    for (const auto& [width, height, fits] :
         std::vector<Size>{{880, 580, true}, {1270, 740, true}, {560, 380, false}, {880, 580, true}}) {
        launched.app.xdotool({"windowsize", launched.main, std::to_string(width), std::to_string(height)});
        std::optional<nlohmann::json> seen;
        const auto sized = [&] {
            seen = place(environment, "reviewLayout");
            return seen && seen->value("window", "") == launched.main && seen->value("width", 0) == width &&
                   seen->value("height", 0) == height;
        };
        ASSERT_TRUE(testsupport::waitUntil(30s, sized))
            << "the main window never showed the review at " << width << "x" << height << ": "
            << (seen ? seen->dump() : std::string("no note")) << launched.app.errors();
        // The layout settles after the window's new size: the last note then.
        testsupport::waitUntil(10s, [&] { return sized() && layoutFault(*seen, width, height, fits).empty(); });
        EXPECT_EQ(layoutFault(*seen, width, height, fits), "") << width << "x" << height << ": " << seen->dump();
    }

    // At 880 by 580 what does not fit on the toolbar is in its overflow
    // menu, the Export menu among it.
    const nlohmann::json overflow = place(environment, "reviewLayout")->at("toolbar").value("overflow", nlohmann::json());
    ASSERT_TRUE(overflow.value("shown", false)) << overflow.dump();
    const std::optional<std::string> menu = launched.popUp([&] {
        launched.app.raise(launched.main);
        apptests::clickAt(launched, overflow);
    });
    ASSERT_TRUE(menu.has_value()) << "the overflow button opened no menu";
    nlohmann::json items;
    testsupport::waitUntil(10s, [&] {
        items = place(environment, "reviewLayout")->at("toolbar").at("overflow").at("items");
        return std::find(items.begin(), items.end(), "Export") != items.end();
    });
    EXPECT_NE(std::find(items.begin(), items.end(), "Export"), items.end()) << items.dump();
    launched.app.xdotool({"key", "Escape"});
}

}  // namespace MurmelReviewLayoutTests
}  // namespace auren
