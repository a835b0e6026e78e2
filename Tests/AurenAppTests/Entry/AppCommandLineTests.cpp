/*
 * Checks, from tables of plain values, which of run, check and help a command line asks for, and
 * which environments are refused for want of a display server. Arguments and environment are
 * handed in as values, so a case needs neither a new process nor a change to the real environment.
 */
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "AurenApp/Entry/AppCommandLine.hpp"

namespace auren {
namespace AppCommandLineTests {

using Request = AppCommandLine::Request;

TEST(AppCommandLine, CheckWinsWhereverItStandsThenHelpThenTheApp) {
    struct Case {
        std::vector<std::string_view> arguments;
        Request expected;
    };
    // The third row puts --help first and still expects check, so the first flag found does not
    // decide. "--helpful" gives run, so a flag has to match whole, and arguments meant for Qt,
    // such as -style and its value, are passed over rather than refused.
    const std::vector<Case> cases{
        {{}, Request::run},
        {{"--check"}, Request::check},
        {{"--help", "--check"}, Request::check},
        {{"--help"}, Request::help},
        {{"-style", "fusion", "-h"}, Request::help},
        {{"-style", "fusion"}, Request::run},
        {{"--helpful"}, Request::run},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(AppCommandLine::request(item.arguments), item.expected) << testing::PrintToString(item.arguments);
    }
}

// Only the platforms that need a display server are refused, each naming
// the variable it lacks; a list passes when one of its platforms can start.
TEST(AppCommandLine, DisplayProblemNamesWhatThePlatformLacks) {
    struct Case {
        Environment environment;
        std::optional<std::string> expected;
    };
    const std::string prefix = "Murmel needs a desktop session to open its windows: ";
    // An empty variable counts as unset, as the second row shows. With "wayland;xcb" and no
    // display at all, the message names the variable of the first platform in the list. What
    // follows the colon in "xcb:nograb" is an option, not part of the platform's name.
    const std::vector<Case> cases{
        {{}, prefix + "neither DISPLAY nor WAYLAND_DISPLAY is set."},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, prefix + "neither DISPLAY nor WAYLAND_DISPLAY is set."},
        {{{"DISPLAY", ":1"}}, std::nullopt},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt},
        {{{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, prefix + "DISPLAY is not set."},
        {{{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":1"}}, prefix + "WAYLAND_DISPLAY is not set."},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":1"}}, std::nullopt},
        {{{"QT_QPA_PLATFORM", "wayland;xcb"}}, prefix + "WAYLAND_DISPLAY is not set."},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, std::nullopt},
        {{{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":0"}}, std::nullopt},
    };
    for (const Case& item : cases) {
        EXPECT_EQ(AppCommandLine::displayProblem(item.environment), item.expected)
            << testing::PrintToString(item.environment);
    }
}

}  // namespace AppCommandLineTests
}  // namespace auren
