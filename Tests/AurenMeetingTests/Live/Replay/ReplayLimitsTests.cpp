/*
 * Pins the wording used for a time limit: how a duration becomes seconds text, and how that text
 * and the stage name shape the timeout message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenMeeting/Live/Replay/ReplayLimits.hpp"

namespace auren {
namespace ReplayLimitsTests {

using namespace std::chrono_literals;

TEST(ReplayLimits, WritesWholeSecondsAsIntegersAndOthersWithOneDecimal) {
    const std::vector<std::pair<std::chrono::nanoseconds, std::string>> cases{
        {30s, "30"}, {30040ms, "30.0"}, {2500ms, "2.5"}, {500ms, "0.5"}, {0s, "0"}, {86430s, "86430"}};
    for (const auto& [limit, text] : cases) EXPECT_EQ(ReplayLimits::seconds(limit), text) << limit.count();
    EXPECT_EQ(ReplayLimits::timeoutMessage("start", 30s),
              "Speech did not start within 30 s while transcribing the saved audio; the rest of the track is not "
              "transcribed.");
    // The stage picks the verb: "finish" reads as "did not respond". 30040 ms is not a whole
    // number of seconds, so it keeps its decimal as 30.0.
    EXPECT_EQ(ReplayLimits::timeoutMessage("finish", 30040ms),
              "Speech did not respond within 30.0 s while transcribing the saved audio; the rest of the track is not "
              "transcribed.");
}

}  // namespace ReplayLimitsTests
}  // namespace auren
