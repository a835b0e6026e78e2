#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "AurenAudio/Screen/ScreenStoragePolicy.hpp"

namespace auren {
namespace ScreenStoragePolicyTests {

namespace Policy = ScreenStoragePolicy;
using IDs = std::vector<std::uint32_t>;

Policy::Usage usage(std::uint32_t id, std::int64_t keyframes, std::int64_t bytes, bool isMain = false) {
    return {{id, static_cast<std::int64_t>(id), isMain}, keyframes, bytes};
}

TEST(ScreenStoragePolicy, FullWhenEitherMeasureReachesItsMaximum) {
    EXPECT_FALSE(Policy::full(999, 268435455, 1000, 268435456));
    EXPECT_TRUE(Policy::full(1000, 0, 1000, 268435456));
    EXPECT_TRUE(Policy::full(0, 268435456, 1000, 268435456));
}

TEST(ScreenStoragePolicy, StopsTheBusiestDisplaysAsThePressureRises) {
    const std::vector<Policy::Usage> two = {usage(1, 100, 0, true), usage(2, 300, 0)};
    const struct {
        std::vector<Policy::Usage> usages;
        std::int64_t frames;
        std::int64_t bytes;
        IDs expected;
    } cases[] = {
        {{usage(1, 999, 0)}, 999, 0, {}},  // the last display is never stopped here
        {two, 890, 0, {}},                  // 0.89
        {two, 900, 0, {2}},                 // 0.9: the busier one
        {two, 0, 241591910, {}},            // bytes just below 0.9
        {two, 0, 241591911, {2}},
        // Three displays at 0.95: the busiest at 0.8, the second at 0.9.
        {{usage(1, 10, 0), usage(2, 30, 0), usage(3, 20, 0)}, 950, 0, {2, 3}},
        {{usage(1, 10, 0), usage(2, 30, 0), usage(3, 20, 0)}, 850, 0, {2}},
        // Four and more displays: 0.7 at the least, while four remain.
        {{usage(1, 1, 0), usage(2, 2, 0), usage(3, 3, 0), usage(4, 4, 0), usage(5, 5, 0)}, 700, 0, {5, 4}},
        {{usage(1, 1, 0), usage(2, 2, 0), usage(3, 3, 0), usage(4, 4, 0), usage(5, 5, 0)}, 699, 0, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Policy::displaysToStop(c.usages, c.frames, c.bytes, 1000, 268435456), c.expected)
            << c.frames << " frames, " << c.bytes << " bytes";
    }
}

TEST(ScreenStoragePolicy, TheLargerShareDecidesWhatBusiestMeans) {
    // Frames matter more: display 1 has more keyframes.
    const std::vector<Policy::Usage> usages = {usage(1, 600, 10), usage(2, 300, 500)};
    EXPECT_EQ(Policy::displaysToStop(usages, 900, 510, 1000, 1000), IDs{1});
    // Bytes press harder: display 2 has more bytes.
    EXPECT_EQ(Policy::displaysToStop(usages, 900, 950, 1000, 1000), IDs{2});
    // Equal shares sort by keyframes.
    EXPECT_EQ(Policy::displaysToStop(usages, 900, 900, 1000, 1000), IDs{1});
    // A maximum of 0 counts as 1.
    EXPECT_EQ(Policy::displaysToStop(usages, 1, 0, 0, 0), IDs{1});
}

TEST(ScreenStoragePolicy, BusiestFirstBreaksTiesTowardsKeepingTheMainDisplay) {
    const auto ids = [](const std::vector<Policy::Usage>& usages) {
        IDs result;
        for (const auto& u : usages) result.push_back(u.display.id);
        return result;
    };
    EXPECT_EQ(ids(Policy::busiestFirst({usage(1, 5, 10), usage(2, 5, 20), usage(3, 6, 0)}, false)), (IDs{3, 2, 1}));
    EXPECT_EQ(ids(Policy::busiestFirst({usage(1, 5, 10), usage(2, 5, 20), usage(3, 6, 0)}, true)), (IDs{2, 1, 3}));
    // Equal measures: not main before main, then the higher number.
    EXPECT_EQ(ids(Policy::busiestFirst({usage(1, 5, 5, true), usage(2, 5, 5), usage(3, 5, 5)}, false)),
              (IDs{3, 2, 1}));
    EXPECT_EQ(ids(Policy::busiestFirst({usage(4, 5, 5), usage(1, 5, 5, true)}, true)), (IDs{4, 1}));
    EXPECT_EQ(ids(Policy::busiestFirst({usage(1, 5, 5), usage(4, 5, 5, true)}, true)), (IDs{1, 4}));
}

}  // namespace ScreenStoragePolicyTests
}  // namespace auren
