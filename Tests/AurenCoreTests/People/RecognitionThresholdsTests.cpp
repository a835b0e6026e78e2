/*
 * Runs a table of threshold sets through the validity check and pins the one message it gives, or
 * none for a usable set.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "AurenCore/People/RecognitionThresholds.hpp"

namespace auren {
namespace RecognitionThresholdsTests {

TEST(RecognitionThresholds, NamesTheFirstProblem) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        RecognitionThresholds thresholds;
        std::optional<std::string> problem;
    };
    // Values run in the order likely distance, margin, possible distance, sample seconds. Equal
    // distances pass, and -1 is still a valid distance while -1.01 is not; 2 is too large for a
    // distance but fits as a margin. The last row breaks three rules and gets the message about
    // the order of the two distances, so that check precedes those of margin and length.
    const Case cases[] = {
        {{0.3, 0.1, 0.5, 20}, std::nullopt},
        {{0.5, 0.1, 0.5, 0}, std::nullopt},
        {{0.3, 2, 0.5, 20}, std::nullopt},
        {{-1, 0, -1, 0}, std::nullopt},
        {{0.6, 0.1, 0.5, 20}, "the automatic-name threshold is above the suggestion threshold"},
        {{0.3, 0.1, 2, 20}, "a distance threshold is out of range"},
        {{-1.01, 0.1, 0.5, 20}, "a distance threshold is out of range"},
        {{0.3, 2.01, 0.5, 20}, "the margin is out of range"},
        {{0.3, -0.1, 0.5, 20}, "the margin is out of range"},
        {{0.3, 0.1, 0.5, -1}, "the minimum sample length is negative"},
        {{0.6, 0.1, 0.5, nan}, "a threshold is not a finite number"},  // finiteness comes first
        {{0.3, inf, 0.5, 20}, "a threshold is not a finite number"},
        {{0.6, 3, 0.5, -1}, "the automatic-name threshold is above the suggestion threshold"},
    };
    // The rows have no names, so a failure prints the four numbers instead.
    for (const auto& c : cases) {
        EXPECT_EQ(c.thresholds.problem(), c.problem)
            << c.thresholds.likelyMaxDistance << " " << c.thresholds.likelyMinMargin << " "
            << c.thresholds.possibleMaxDistance << " " << c.thresholds.minSampleSeconds;
    }
}

}  // namespace RecognitionThresholdsTests
}  // namespace auren
