#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "AurenCore/Samples/SampleLevels.hpp"

namespace auren {
namespace SampleLevelsTests {

// Ten windows of four samples, loud but for the fourth and the seventh.
std::vector<float> tenWindows() {
    std::vector<float> samples(40, 0.5F);
    for (int i = 12; i < 16; ++i) samples[i] = 0.01F;
    for (int i = 24; i < 28; ++i) samples[i] = 0.01F;
    return samples;
}

TEST(SampleLevels, TheQuietestWindowIsSoughtOnlyWhereWholeWindowsFit) {
    const std::vector<float> samples = tenWindows();
    struct Case {
        std::size_t from, to, window;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {0, 40, 4, 12},             // equally quiet: the earlier
        {14, 40, 4, 14},            // windows step from `from`: 14 and 26 hold two quiet samples each
        {16, 40, 4, 24},            //
        {0, 15, 4, 0},              // the window at 12 does not end by 15
        {0, 100, 4, 12},            // the end is clamped to the samples
        {38, 40, 4, std::nullopt},  // no whole window
        {40, 40, 4, std::nullopt},  //
        {0, 40, 0, std::nullopt},   // no window at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SampleLevels::quietestWindow(samples, c.from, c.to, c.window), c.expected)
            << c.from << "..." << c.to << " by " << c.window;
    }
}

TEST(SampleLevels, LevelsAreRMSInDecibelsWithAFloor) {
    EXPECT_EQ(SampleLevels::levelDB({}), -120.0);
    const std::vector<float> zeros(100, 0.0F);
    EXPECT_EQ(SampleLevels::levelDB(zeros), -120.0);
    const std::vector<float> square{1.0F, -1.0F, 1.0F, -1.0F};
    EXPECT_NEAR(SampleLevels::levelDB(square), 0.0, 1e-9);
    const std::vector<float> tiny(10, 1e-9F);
    EXPECT_EQ(SampleLevels::levelDB(tiny), -120.0);
}

}  // namespace SampleLevelsTests
}  // namespace auren
