/*
 * Feeds frame durations to a LanguagePassProgress and checks the fractions its callback receives:
 * whole percents, rising, none reported twice, and exactly 1.0 once the total is reached.
 * Single-threaded runs go through one helper that collects the callback's values. The closing and
 * threading tests build the object themselves, because they act between feeds or feed from several
 * threads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Languages/LanguagePassProgress.hpp"

namespace auren {
namespace LanguagePassProgressTests {

std::vector<double> reported(double total, const std::vector<double>& frames) {
    std::vector<double> fractions;
    LanguagePassProgress progress(total, [&](double fraction) { fractions.push_back(fraction); });
    for (const double seconds : frames) progress.fed(seconds);
    return fractions;
}

TEST(LanguagePassProgress, ReportsEachNewWholePercentOnce) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double total;
        std::vector<double> frames;
        std::vector<double> fractions;
    };
    // In the first case the sums are 1, 2, 3 and 256 of 256 s: 0.39 % and 0.78 % both round down
    // to 0, 1.17 % gives 0.01, and the last frame jumps to 1.0 without the percents between.
    const std::vector<Case> cases{
        {"the first frame reports its percent, then only growth", 256, {1, 1, 1, 253}, {0.0, 0.01, 1.0}},
        {"no saved audio: the first frame is all of it", 0, {0.02, 0.02}, {1.0}},
        {"a total that is not a number counts as none", nan, {0.02}, {1.0}},
        {"more audio than the total stays at 1", 1, {0.5, 2.0, 1.0}, {0.5, 1.0}},
        {"frames that are not a finite duration of at least 0 count nothing", 1,
         {nan, -0.5, inf, 0.25}, {0.25}},
        {"a zero-length frame reports 0 once", 100, {0, 0}, {0.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reported(c.total, c.frames), c.fractions);
    }
}

TEST(LanguagePassProgress, AFullPassReportsAtMost101FractionsNeverGoingBack) {
    // 0.125 is exact in binary, so the frames sum to exactly 300. 24 frames make one percent, and
    // the percents 0 to 100 give 101 fractions.
    const std::vector<double> frames(2400, 0.125);  // 300 s of 125 ms frames
    const auto fractions = reported(300, frames);
    ASSERT_EQ(fractions.size(), 101U);
    EXPECT_EQ(fractions.front(), 0.0);
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]) << i;
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST(LanguagePassProgress, ALongPassOfOddFramesEndsAtAllOfItsAudio) {
    struct Case {
        double rate;
        long frame;
        double seconds;
    };
    // Summed frame durations of these fall a little short of the total.
    const std::vector<Case> cases{{48000, 4096, 600}, {48000, 9600, 600}, {44100, 4096, 300}, {16000, 4096, 3600}};
    for (const auto& c : cases) {
        std::vector<double> frames;
        const auto total = static_cast<long>(c.seconds * c.rate);
        // The last block is cut to what is left: 600 s at 48000 Hz is 28800000 frames, or 7031
        // blocks of 4096 and one of 1024.
        for (long done = 0; done < total; done += c.frame)
            frames.push_back(static_cast<double>(std::min(c.frame, total - done)) / c.rate);
        const auto fractions = reported(c.seconds, frames);
        ASSERT_FALSE(fractions.empty());
        EXPECT_EQ(fractions.back(), 1.0) << c.rate << " Hz, " << c.frame << "-frame blocks, " << c.seconds << " s";
        EXPECT_EQ(fractions.size(), 101U);
    }
}

TEST(LanguagePassProgress, NothingIsReportedOnceClosed) {
    std::vector<double> fractions;
    LanguagePassProgress progress(1, [&](double fraction) { fractions.push_back(fraction); });
    progress.fed(0.5);
    progress.close();
    // Had progress not been closed, this frame would bring the sum to 1 of 1 s and report 1.0.
    progress.fed(0.5);  // a session left behind by a time limit
    EXPECT_EQ(fractions, std::vector<double>{0.5});
}

TEST(LanguagePassProgress, FramesFromSeveralThreadsNeverMakeTheFractionGoBack) {
    std::mutex mutex;
    std::vector<double> fractions;
    LanguagePassProgress progress(400, [&](double fraction) {
        // The lock protects the vector but does not order the calls: the check below holds only if
        // progress itself hands over its fractions in rising order.
        std::lock_guard lock(mutex);
        fractions.push_back(fraction);
    });
    std::vector<std::thread> feeders;
    for (int t = 0; t < 4; ++t)
        feeders.emplace_back([&] {
            // Four threads of 800 frames of 0.125 s make exactly the 400 s total, so the last
            // fraction must be 1.0.
            for (int i = 0; i < 800; ++i) progress.fed(0.125);
        });
    for (auto& feeder : feeders) feeder.join();
    ASSERT_FALSE(fractions.empty());
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GT(fractions[i], fractions[i - 1]) << i;
    EXPECT_EQ(fractions.back(), 1.0);
}

}  // namespace LanguagePassProgressTests
}  // namespace auren
