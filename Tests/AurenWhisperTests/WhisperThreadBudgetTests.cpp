#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "AurenCore/Concurrency/ThreadBudget.hpp"
#include "AurenWhisper/WhisperSpanSchedule.hpp"

namespace auren {
namespace WhisperThreadBudgetTests {

struct Case {
    const char* name;
    int free;
    int physical;
};

// Whatever the budget grants a batch, the decodes that run at once share it
// so that none takes more than the physical cores over the decodes.
TEST(WhisperThreadBudget, NoDecodeTakesMoreThanThePhysicalCoresOverTheDecodesAtOnce) {
    const std::vector<Case> cases = {
        {"an idle machine", 8, 8},
        {"hyper-threads count once", 8, 4},
        {"most cores busy", 3, 8},
        {"every core busy", 1, 4},
        {"two cores", 2, 2},
    };
    for (const Case& c : cases) {
        const int threads = ThreadBudget::share(c.free, 0, 0, 0, c.physical);
        EXPECT_LE(threads, std::min(c.free, c.physical)) << c.name;
        for (std::size_t states = 1; states <= 16; ++states)
            for (std::size_t spans = 1; spans <= 20; ++spans) {
                const WhisperSpanSchedule::DecodeSplit split = WhisperSpanSchedule::decodeSplit(threads, states, spans);
                ASSERT_GT(split.workers, 0U);
                EXPECT_LE(static_cast<std::size_t>(split.threadsEach),
                          std::max<std::size_t>(1, static_cast<std::size_t>(c.physical) / split.workers))
                    << c.name << ", " << states << " states, " << spans << " spans";
            }
    }
}

}  // namespace WhisperThreadBudgetTests
}  // namespace auren
