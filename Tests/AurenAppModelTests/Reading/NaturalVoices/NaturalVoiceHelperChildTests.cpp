/*
 * Tests the record of one helper process against real `sleep` children, so a signal is proven by
 * how the child died and not just by a callback. The order of `cancel`, `attach` and `markEnded`
 * decides whether a signal may still be sent.
 */
#include "AurenAppModel/Reading/NaturalVoices/NaturalVoiceHelperChild.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <vector>

namespace auren {
namespace NaturalVoiceHelperChildTests {

// A child that sleeps until it is signalled.
pid_t sleeper() {
    pid_t pid = 0;
    // The argument list takes pointers to non-const characters, so the words are arrays and not
    // string literals.
    char sleep[] = "sleep";
    char seconds[] = "60";
    char* arguments[] = {sleep, seconds, nullptr};
    if (::posix_spawnp(&pid, "sleep", nullptr, nullptr, arguments, environ) != 0) return 0;
    return pid;
}

// Blocks until the child ends and reaps it. Returns 0 if the wait fails or the child exited by
// itself.
int reapedSignal(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSIGNALED(status)) return 0;
    return WTERMSIG(status);
}

TEST(NaturalVoiceHelperChildTests, aCancellationBeforeThePidIsKnownStopsTheChildOnceItIs) {
    std::vector<int> sent;
    // The callback only records; the child's death by SIGTERM below shows that the signal was
    // really sent.
    NaturalVoiceHelperChild child([&](std::int32_t, int signal) { sent.push_back(signal); });
    EXPECT_FALSE(child.cancel());
    const pid_t pid = sleeper();
    ASSERT_GT(pid, 0);
    // True reports the cancellation that came before the pid, which tells the caller to signal
    // now.
    ASSERT_TRUE(child.attach(pid));
    EXPECT_TRUE(child.signal(SIGTERM));
    EXPECT_EQ(reapedSignal(pid), SIGTERM);
    child.markEnded();
    EXPECT_EQ(sent, std::vector<int>{SIGTERM});
}

TEST(NaturalVoiceHelperChildTests, anEndedChildIsNeverSignalled) {
    const pid_t pid = sleeper();
    ASSERT_GT(pid, 0);
    std::vector<int> sent;
    NaturalVoiceHelperChild child([&](std::int32_t, int signal) { sent.push_back(signal); });
    EXPECT_FALSE(child.attach(pid));
    EXPECT_EQ(child.pid(), pid);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(reapedSignal(pid), SIGKILL);
    child.markEnded();
    // After the child is reaped the system may give its pid to another process, so nothing may be
    // sent to it any more.
    EXPECT_FALSE(child.cancel());
    EXPECT_FALSE(child.signal(SIGTERM));
    EXPECT_FALSE(child.signal(SIGKILL));
    EXPECT_EQ(child.pid(), std::nullopt);
    EXPECT_TRUE(sent.empty());

    // A child that ended before its pid was recorded is not recorded.
    NaturalVoiceHelperChild late;
    late.markEnded();
    EXPECT_FALSE(late.attach(pid));
    EXPECT_EQ(late.pid(), std::nullopt);
}

}  // namespace NaturalVoiceHelperChildTests
}  // namespace auren
