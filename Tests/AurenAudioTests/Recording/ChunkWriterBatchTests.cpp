#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AurenAudio/Recording/ChunkWriterBatch.hpp"

namespace auren {
namespace ChunkWriterBatchTests {

struct Step {
    std::string track;
    double seconds;
    bool fullAfter;
};

// Each case adds its frames in order and says after each one whether the
// batch is full. Two tracks whose half-second buffers interleave fill it
// only once both hold a second, not when the first of them does; a track
// that only trickles holds the other back to two seconds at most.
TEST(ChunkWriterBatch, IsFullAtTenFramesOrASecondPerTrackOnAverage) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    std::vector<Step> shortFrames;
    for (std::size_t i = 1; i <= ChunkWriterBatch::frames; ++i) {
        shortFrames.push_back({i % 2 == 0 ? "mic" : "system", 0.01, i == ChunkWriterBatch::frames});
    }
    const std::vector<Case> cases{
        {"one track", {{"mic", 0.5, false}, {"mic", 0.5, true}}},
        // 0.3 + 0.3 + 0.3 + 0.1 is a hair below 1 in floating point.
        {"one track, its second summed with rounding noise",
         {{"mic", 0.3, false}, {"mic", 0.3, false}, {"mic", 0.3, false}, {"mic", 0.1, true}}},
        {"two tracks interleaved",
         {{"system", 0.5, false}, {"mic", 0.5, false}, {"system", 0.5, false}, {"mic", 0.5, true}}},
        {"one track beside a trickle", {{"system", 0.01, false}, {"mic", 1.0, false}, {"mic", 0.99, true}}},
        {"short frames of two tracks", shortFrames},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkWriterBatch batch;
        EXPECT_FALSE(batch.full());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            batch.add(c.steps[i].track, c.steps[i].seconds);
            EXPECT_EQ(batch.full(), c.steps[i].fullAfter) << "after frame " << i + 1;
        }
        // Emptied, it counts afresh: what made it full before is forgotten.
        batch.clear();
        EXPECT_FALSE(batch.full());
        batch.add("mic", 0.5);
        EXPECT_FALSE(batch.full());
    }
}

}  // namespace ChunkWriterBatchTests
}  // namespace auren
