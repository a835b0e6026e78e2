/*
 * Compares the counters' JSON line with a fixed text, so a renamed, moved or reformatted field
 * shows at once.
 */
#include "AurenSpeech/Results/SpeechProbeCounters.hpp"

#include <gtest/gtest.h>

namespace auren {
namespace SpeechProbeCountersTests {

TEST(SpeechProbeCounters, ProbeLineKeepsTheFieldOrder) {
    SpeechProbeCounters counters;
    counters.nativeFinalResults = 3;
    counters.droppedFinalOverlapSeconds = 1.5;
    counters.outputFinalWords = 12;
    EXPECT_EQ(counters.probeLine(),
              "{\"nativeFinalResults\":3,\"nativeFinalWords\":0,\"nativeVolatileResults\":0,"
              "\"acceptedFinalResults\":0,\"acceptedFinalWords\":0,\"droppedFinalResults\":0,"
              "\"droppedFinalWords\":0,\"droppedFinalOverlapSeconds\":1.5,\"droppedFinalNovelSeconds\":0.0,"
              "\"promotedVolatileResults\":0,\"outputFinalResults\":0,\"outputFinalWords\":12}\n");
}

}  // namespace SpeechProbeCountersTests
}  // namespace auren
