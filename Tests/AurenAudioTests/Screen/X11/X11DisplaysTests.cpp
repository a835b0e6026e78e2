#include <gtest/gtest.h>

#include <vector>

#include "AurenAudio/Screen/X11/X11Displays.hpp"

namespace auren {
namespace X11DisplaysTests {

using Candidates = std::vector<ScreenDisplayCandidate>;

X11Output output(std::uint32_t id, double x, std::uint32_t crtc, double width = 1920) {
    return {id, {x, 0, width, 1080}, crtc};
}

TEST(X11Displays, MirrorsAreLeftOutAndThePrimaryIsMain) {
    const auto left = output(10, 0, 100);
    const auto right = output(11, 1920, 101);
    const auto sameCRTC = output(12, 0, 100);      // on the left output's CRTC
    const auto sameArea = output(13, 1920, 102);   // its CRTC shows what the right one shows
    const auto wider = output(14, 1920, 103, 2560);

    EXPECT_EQ(X11Displays::candidates({left, right, sameCRTC, sameArea, wider}, 11),
              (Candidates{{10, left.frame, false}, {11, right.frame, true}, {14, wider.frame, false}}));
    // No primary: the first is main.
    EXPECT_EQ(X11Displays::candidates({left, right}, 0),
              (Candidates{{10, left.frame, true}, {11, right.frame, false}}));
    // A primary that mirrors another makes that one main.
    EXPECT_EQ(X11Displays::candidates({left, right, sameArea}, 13),
              (Candidates{{10, left.frame, false}, {11, right.frame, true}}));
    EXPECT_EQ(X11Displays::candidates({}, 3), Candidates{});
}

}  // namespace X11DisplaysTests
}  // namespace auren
