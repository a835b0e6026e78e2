/*
 * Checks how a process's state and start time are read from its pid, using the test process itself
 * and children it forks. The children cover three situations: already reaped, exited but not
 * reaped, and alive under a misleading name. Each child has to be held in its state while it is
 * looked at and reaped afterwards.
 */
#include "AurenCore/Process/ProcessStart.hpp"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace auren {
namespace ProcessStartTests {

// Microseconds since the epoch on the system clock, for comparison with a start time.
std::uint64_t nowMicroseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

// A child that has exited but is not reaped yet (a zombie), reaped when the
// object goes away.
struct ExitedChild {
    // The fork runs as a member initializer, so parent and child both enter the constructor body,
    // and the child leaves it at once.
    pid_t pid = ::fork();
    ExitedChild() {
        if (pid == 0) ::_exit(0);
        // WNOWAIT waits for the exit without reaping the child, which is what keeps it a zombie.
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    }
    ~ExitedChild() { ::waitpid(pid, nullptr, 0); }
};

TEST(ProcessStart, ThisProcessStartedAfterBootAndBeforeNow) {
    const auto seen = ProcessStart::sighting(static_cast<std::int32_t>(::getpid()));
    ASSERT_TRUE(seen);
    // A process that reads its own state is running at that moment.
    EXPECT_EQ(seen->state, 'R');
    const auto start = ProcessStart::microseconds(static_cast<std::int32_t>(::getpid()));
    const auto boot = ProcessStart::bootMicroseconds();
    ASSERT_TRUE(start && boot);
    EXPECT_GE(*start, *boot);
    // One tick of slack allows for the resolution of the start time.
    EXPECT_LE(*start, nowMicroseconds() + ProcessStart::tickMicroseconds());
    EXPECT_EQ(ProcessStart::microseconds(static_cast<std::int32_t>(::getpid())), start) << "read twice, one start";
}

TEST(ProcessStart, NoPidOrNoProcessHasNoStart) {
    // This gives a pid that was real but has no process behind it any more.
    pid_t reaped = ::fork();
    if (reaped == 0) ::_exit(0);
    ::waitpid(reaped, nullptr, 0);
    for (const std::int32_t pid : {0, -1, -4242, static_cast<std::int32_t>(reaped)}) {
        EXPECT_FALSE(ProcessStart::sighting(pid)) << pid;
        EXPECT_FALSE(ProcessStart::microseconds(pid)) << pid;
    }
}

TEST(ProcessStart, AZombieIsSeenInStateZWithItsStart) {
    const ExitedChild child;
    const auto seen = ProcessStart::sighting(static_cast<std::int32_t>(child.pid));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->state, 'Z');
    EXPECT_TRUE(ProcessStart::microseconds(static_cast<std::int32_t>(child.pid)));
}

// A name with spaces and parentheses that look like the fields after it:
// the fields are counted from the name's last parenthesis.
TEST(ProcessStart, ANameThatLooksLikeFieldsIsSkipped) {
    // One pipe tells the parent that the name is set; the other keeps the child alive until it has
    // been looked at.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The name contains a closing parenthesis followed by Z, so a reader that stopped at the first
    // one would report a zombie.
    if (child == 0) {
        ::prctl(PR_SET_NAME, "x) Z 1 2 (y");
        char c = 0;
        if (::write(ready[1], "r", 1) != 1) ::_exit(1);
        if (::read(release[0], &c, 1) < 0) ::_exit(1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has set its name, so the sighting can't come too early.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const auto seen = ProcessStart::sighting(static_cast<std::int32_t>(child));
    const auto parent = ProcessStart::sighting(static_cast<std::int32_t>(::getpid()));
    ASSERT_EQ(::write(release[1], "g", 1), 1);
    ::waitpid(child, nullptr, 0);
    for (const int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    // Checked after the child has been released and reaped, so a failure here leaves no child
    // waiting.
    ASSERT_TRUE(seen && parent);
    EXPECT_NE(seen->state, 'Z');
    // The child was forked later than its parent started, so its tick count can't be lower.
    EXPECT_GE(seen->ticks, parent->ticks);
}

}  // namespace ProcessStartTests
}  // namespace auren
