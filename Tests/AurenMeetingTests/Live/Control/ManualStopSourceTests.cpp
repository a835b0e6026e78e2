/*
 * Calls requestStop from several threads and once more afterwards, and checks that the source
 * stops, does not claim to stop on signals and leaves the process's SIGINT handling alone.
 */
#include "AurenMeeting/Live/Control/ManualStopSource.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <thread>
#include <vector>

namespace auren {
namespace ManualStopSourceTests {

TEST(ManualStopSource, RequestsFromManyThreadsGiveOneStopAndLeaveSignalsAlone) {
    struct sigaction before {};
    struct sigaction ignore {};
    // Not the default action, so a reset by restoreDefaultHandlers would show below.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &before);

    ManualStopSource source;
    EXPECT_FALSE(source.shouldStop());
    EXPECT_FALSE(source.stopsOnSignal());
    {
        // The jthreads join when this block ends, so their requests are done before the checks.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i) threads.emplace_back([&source] { source.requestStop(); });
    }
    source.requestStop();
    EXPECT_TRUE(source.shouldStop());
    source.restoreDefaultHandlers();
    EXPECT_TRUE(source.shouldStop());

    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    sigaction(SIGINT, &before, nullptr);
}

}  // namespace ManualStopSourceTests
}  // namespace auren
