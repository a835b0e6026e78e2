#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <thread>
#include <vector>

#include "AurenMeeting/Finishing/PostProcessing/Echo/ChunkEchoAudio.hpp"
#include "AurenMeeting/Finishing/PostProcessing/Echo/EchoDelayWindowCache.hpp"
#include "AurenSpeakers/Echo/EchoAnalysis.hpp"
#include "Support/TestEnv.hpp"
#include "EchoCallRecording.hpp"

namespace auren {
namespace EchoDelayWindowCacheThreadsTests {

using testsupport::RecordedCall;

// The saved audio followed on a thread of its own, as the recorder's pool
// runs it, while the check asks for windows on another, and a follow
// stopped midway: every window taken is what the search finds without it.
TEST(EchoDelayWindowCacheThreads, AFollowOnItsOwnThreadKeepsOnlyWindowsAsTheSearchFindsThem) {
    const RecordedCall call({{0, 50}}, {});
    const ChunkEchoAudio microphone = call.track("mic", call.manifest);
    const ChunkEchoAudio system = call.track("system", call.manifest);
    const auto fresh = EchoAnalysis::delayWindows(microphone, system);
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped after its first window" : "to its end");
        EchoDelayWindowCache cache;
        std::atomic<bool> followed{false};
        std::jthread follower([&](std::stop_token stop) {
            cache.follow(call.session(), false, stop, testsupport::testEnv());
            followed = true;
        });
        const auto known = cache.known(call.session(), microphone, system);
        // Asked meanwhile, until the follow has kept its first window.
        while (cache.size() < 1 && !followed) {
            for (const std::int64_t start : EchoAnalysis::delayWindowStarts(microphone.sampleCount())) {
                (void)known->find(start);
            }
        }
        if (stopped) follower.request_stop();
        follower.join();
        EXPECT_LE(cache.size(), 4u);
        if (!stopped) EXPECT_EQ(cache.size(), 4u);  // the windows from 0, 10, 20 and 30 s
        const auto taken = EchoAnalysis::delayWindows(microphone, system, known.get(), {});
        EXPECT_EQ(taken.windows, fresh.windows);
        EXPECT_EQ(taken.total, fresh.total);
    }
}

}  // namespace EchoDelayWindowCacheThreadsTests
}  // namespace auren
