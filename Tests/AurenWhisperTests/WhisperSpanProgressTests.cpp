/*
 * Checks how planned and decoded sample counts become progress values. planned sets what the share
 * is measured against, decoded adds to what is done, and each new value goes to the callback given
 * at construction.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AurenWhisper/WhisperSpanProgress.hpp"

namespace auren {
namespace WhisperSpanProgressTests {

// A step: the plan so far (planned >= 0) or a span decoded (planned < 0).
struct Step {
    // Samples planned so far, or a negative number when the step is a decode. 0 is still a plan,
    // an empty one.
    std::int64_t planned;
    bool complete;
    std::int64_t decoded;
};

// While the plan grows, 20 decoded samples of a track of 100 are 0.2 and 40 are 0.4. Completing
// the plan at 50 reports 40 / 50 = 0.8 by itself, without a decode. An empty plan has nothing to
// divide by and stays silent.
TEST(WhisperSpanProgress, ReportsTheDecodedShareAndNeverGoesBack) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<double> told;
    };
    const std::vector<Case> cases = {
        {"a complete plan: by the spans' samples",
         {{60, true, 0}, {-1, false, 30}, {-1, false, 15}, {-1, false, 15}},
         {0.5, 0.75, 1.0}},
        {"while the plan grows: shares of the whole track, then of the plan",
         {{20, false, 0}, {-1, false, 20}, {40, false, 0}, {-1, false, 20}, {50, true, 0}, {-1, false, 10}},
         {0.2, 0.4, 0.8, 1.0}},
        {"nothing decoded: nothing told", {{60, true, 0}, {0, true, 0}}, {}},
        {"an empty plan: nothing told", {{0, true, 0}, {-1, false, 0}}, {}},
    };
    for (const Case& c : cases) {
        std::vector<double> told;
        WhisperSpanProgress progress([&told](double value) { told.push_back(value); }, 100, 0.0, 1.0);
        for (const Step& step : c.steps) {
            if (step.planned >= 0)
                progress.planned(step.planned, step.complete);
            else
                progress.decoded(step.decoded);
        }
        // Stops the case when the counts differ, since the loop below indexes both lists.
        ASSERT_EQ(told.size(), c.told.size()) << c.name;
        for (std::size_t index = 0; index < told.size(); ++index) EXPECT_DOUBLE_EQ(told[index], c.told[index]) << c.name;
    }
}

// Half of the plan is 0.45 + 0.5 * (0.9 - 0.45) = 0.675. The third decode goes beyond the 40
// planned samples; the share is capped, and the unchanged value is not told again.
TEST(WhisperSpanProgress, MapsOntoItsShareOfTheWhole) {
    std::vector<double> told;
    WhisperSpanProgress progress([&told](double value) { told.push_back(value); }, 100, 0.45, 0.9);
    progress.planned(40, true);
    progress.decoded(20);
    progress.decoded(20);
    progress.decoded(20);
    EXPECT_EQ(told, (std::vector<double>{0.675, 0.9})) << "never past its end";
}

}  // namespace WhisperSpanProgressTests
}  // namespace auren
