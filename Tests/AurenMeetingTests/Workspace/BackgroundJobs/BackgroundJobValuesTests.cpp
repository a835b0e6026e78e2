/*
 * Pins down small value types used in scheduling: which raw numbers make a priority, when a retry
 * or delay time counts as over, and when two ends of a job are equal.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobEnd.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobHolds.hpp"
#include "AurenMeeting/Workspace/BackgroundJobs/BackgroundJobPriority.hpp"

namespace auren {
namespace BackgroundJobValuesTests {

using std::chrono::seconds;

const Date now = Date(seconds(1'800'000'000));

TEST(BackgroundJobPriority, IsMadeOnlyFromTheRawValuesZeroToTwo) {
    const struct {
        std::int64_t raw;
        std::optional<BackgroundJobPriority> expected;
    } cases[] = {
        {0, BackgroundJobPriority::askedFor}, {1, BackgroundJobPriority::catchUp},
        {2, BackgroundJobPriority::automatic}, {-1, std::nullopt},
        {3, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(backgroundJobPriority(c.raw), c.expected) << c.raw;
    // The more urgent priority is the smaller one, so sorting in ascending order puts asked-for
    // work first.
    EXPECT_LT(BackgroundJobPriority::askedFor, BackgroundJobPriority::catchUp);
    EXPECT_LT(BackgroundJobPriority::catchUp, BackgroundJobPriority::automatic);
}

TEST(BackgroundJobHolds, ARetryOrADelayIsOverAtItsTimeNotBefore) {
    // The values are positional: S1's delay ends exactly at now and S2's a second later, and the
    // last value is the clock both are compared with.
    BackgroundJobHolds holds{false, {}, {{"S1", now}, {"S2", now + seconds(1)}}, std::nullopt, std::nullopt, false,
                             now};
    EXPECT_TRUE(holds.retryOver());  // no retry time
    // Equal times count as over, so the comparison must include the moment itself.
    holds.retryAfter = now;
    EXPECT_TRUE(holds.retryOver());
    holds.retryAfter = now + seconds(1);
    EXPECT_FALSE(holds.retryOver());
    holds.retryAfter = now - seconds(1);
    EXPECT_TRUE(holds.retryOver());

    EXPECT_TRUE(holds.delayOver("S1"));  // due now
    EXPECT_FALSE(holds.delayOver("S2"));
    EXPECT_TRUE(holds.delayOver("S3"));  // never delayed
}

TEST(BackgroundJobEnd, WaitsAreEqualWhenTheirSecondsAreAndOtherwiseTheCaseDecides) {
    EXPECT_EQ(BackgroundJobEnd::wait(300), BackgroundJobEnd::wait(300));
    EXPECT_NE(BackgroundJobEnd::wait(300), BackgroundJobEnd::wait(60));
    EXPECT_NE(BackgroundJobEnd::wait(300), BackgroundJobEnd::finished());
    // A wait of zero seconds is still a wait and does not collapse into finished.
    EXPECT_NE(BackgroundJobEnd::wait(0), BackgroundJobEnd::finished());
    EXPECT_EQ(BackgroundJobEnd::finished(), BackgroundJobEnd::finished());
    EXPECT_NE(BackgroundJobEnd::retryMeeting(), BackgroundJobEnd::retryAll());
    EXPECT_NE(BackgroundJobEnd::stopped(), BackgroundJobEnd::finished());
    EXPECT_EQ(BackgroundJobEnd::wait(300).waitSeconds(), 300.0);
    // An end that is no wait gives no seconds here rather than zero, which would read as a wait
    // already over.
    EXPECT_EQ(BackgroundJobEnd::stopped().waitSeconds(), std::nullopt);
}

}  // namespace BackgroundJobValuesTests
}  // namespace auren
