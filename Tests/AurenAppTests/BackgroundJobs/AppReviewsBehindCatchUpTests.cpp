/*
 * Puts one review, for meeting m, into a fresh AppReviewsBehindCatchUp for each row of job states
 * and checks where settle leaves it: kept inside, moved to the caller's map, or returned for
 * opening. The static waits is asked about the same state, so both must agree.
 */
#include "AurenApp/BackgroundJobs/AppReviewsBehindCatchUp.hpp"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace auren {
namespace AppReviewsBehindCatchUpTests {

using Jobs = AppReviewsBehindCatchUp::Jobs;

AppReviewRequest request(const std::string& sessionID) { return AppReviewRequest{sessionID, "/s/" + sessionID, "Sync"}; }

// After a pass, each waiting review goes on waiting, waits for the pass that
// started, or opens.
TEST(AppReviewsBehindCatchUp, APassDecidesWhetherAReviewWaitsOnWaitsForThePassOrOpens) {
    struct Case {
        const char* name;
        Jobs jobs;
        bool waitsOn;
        bool waitsForPass;
    };
    // A running pass for m wins over held = m, so that review moves to the map. catchUpInHand and
    // firstToRun keep a review back only together, and only when firstToRun names its own meeting.
    const std::vector<Case> cases{
        {"held by the catch-up", {.held = "m"}, true, false},
        {"a catch-up job in hand, the meeting first to run", {.catchUpInHand = true, .firstToRun = "m"}, true, false},
        {"its pass started", {.running = "m", .held = "m"}, false, true},
        {"another meeting held", {.held = "other"}, false, false},
        {"a catch-up job in hand, another meeting first", {.catchUpInHand = true, .firstToRun = "other"}, false, false},
        {"first to run, no catch-up job in hand", {.firstToRun = "m"}, false, false},
        {"nothing holds it back", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppReviewsBehindCatchUp reviews;
        reviews.add(request("m"));
        EXPECT_EQ(AppReviewsBehindCatchUp::waits("m", c.jobs), c.waitsOn);
        std::map<std::string, AppReviewRequest> afterPass;
        const std::vector<AppReviewRequest> opening = reviews.settle(c.jobs, afterPass);
        EXPECT_EQ(reviews.empty(), !c.waitsOn);
        EXPECT_EQ(afterPass.contains("m"), c.waitsForPass);
        // With held = "other" both flags are false, so m's request must come back; in the first
        // three rows the list must be empty, or a review would open too early.
        EXPECT_EQ(opening, (c.waitsOn || c.waitsForPass ? std::vector<AppReviewRequest>{}
                                                        : std::vector<AppReviewRequest>{request("m")}));
    }
}

}  // namespace AppReviewsBehindCatchUpTests
}  // namespace auren
